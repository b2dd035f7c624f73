-- Shared by the bench-server load scripts: the players' tokens (one a line, from the file named by
-- the first argument after "--"), a number for this thread, and one line of figures at the end.
local tokens = {}
local counter = 0
local next_id = 0

function setup(thread)
  thread:set("id", next_id)
  next_id = next_id + 1
end

function load_tokens(path)
  for line in io.lines(path) do
    if #line > 0 then
      tokens[#tokens + 1] = line
    end
  end
  assert(#tokens > 0, "no tokens in " .. path)
end

function next_token()
  counter = counter + 1
  return tokens[math.random(#tokens)], counter
end

function done(summary, latency, requests)
  local seconds = summary.duration / 1e6
  local failed = summary.errors.status + summary.errors.connect + summary.errors.read + summary.errors.write +
                 summary.errors.timeout
  io.write(string.format("figures requests=%d seconds=%.3f p50_ms=%.3f p99_ms=%.3f failed=%d\n",
    summary.requests, seconds, latency:percentile(50) / 1000, latency:percentile(99) / 1000, failed))
end
