-- Leaderboard reads: the top ten and the rows around a random player of the token file.
dofile(os.getenv("BL_BENCH_LUA") .. "/common.lua")

function init(args)
  load_tokens(args[1])
  math.randomseed(os.time() + id * 104729)
end

function request()
  local token = next_token()
  return wrk.format("GET", "/v1/leaderboards/Highscore?around=me", {["Authorization"] = "Bearer " .. token})
end
