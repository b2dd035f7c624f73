-- Score submissions: a random player of the token file, a random level, a key of its own each time.
dofile(os.getenv("BL_BENCH_LUA") .. "/common.lua")

function init(args)
  load_tokens(args[1])
  math.randomseed(os.time() + id * 7919)
  prefix = "w" .. id .. "r" .. math.random(1, 1000000000) .. "n"
end

function request()
  local token, n = next_token()
  local body = string.format('{"score":%d,"key":"%s%d"}', math.random(0, 15), prefix, n)
  return wrk.format("POST", "/v1/leaderboards/Highscore/scores",
    {["Authorization"] = "Bearer " .. token, ["Content-Type"] = "application/json"}, body)
end
