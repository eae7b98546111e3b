-- The work of bench_script written as script loops, timed by the reference interpreters.
-- Each figure includes the interpreter's own loop and dispatch, so it bounds what a script pays.
local N = 1024
local clock = os.clock

local function measure(name, rounds, body)
  local start = clock()
  for _ = 1, rounds do body() end
  local seconds = clock() - start
  print(string.format("%s %.3f", name, seconds * 1e9 / (rounds * N)))
end

local keys = {}
for i = 1, N do keys[i] = "key" .. (i - 1) end
local fractions = {}
for i = 1, N do fractions[i] = i - 0.5 end

local filled = {}
for i = 1, N do filled[i] = i end
local hashed = {}
for i = 1, N do hashed[fractions[i]] = 1 end
local named = {}
for i = 1, N do named[keys[i]] = 1 end

measure("BM_TableSetIntArray", 2000, function() local t = {} for i = 1, N do t[i] = i end end)
measure("BM_TableGetIntArray", 5000, function() local x for i = 1, N do x = filled[i] end end)
measure("BM_TableCreateSmall", 500, function()
  for _ = 1, N do local t = {} t[1] = 1 t[2] = 2 t.key0 = 3 t.key1 = 4 end
end)
measure("BM_TableSetNumberHash", 500, function() local t = {} for i = 1, N do t[fractions[i]] = 1 end end)
measure("BM_TableGetNumberHash", 3000, function() local x for i = 1, N do x = hashed[fractions[i]] end end)
measure("BM_TableSetStringHash", 500, function() local t = {} for i = 1, N do t[keys[i]] = 1 end end)
measure("BM_TableGetStringHash", 3000, function() local x for i = 1, N do x = named[keys[i]] end end)

-- A full collection over live tables with one string field each, plus as much garbage.
for _, live in ipairs({10000, 100000}) do
  local root = {}
  for i = 1, live do root[i] = {field = i} end
  local rounds = live == 10000 and 50 or 10
  local total = 0
  for _ = 1, rounds do
    for _ = 1, live do local _ = {} end
    local start = clock()
    collectgarbage("collect")
    total = total + clock() - start
  end
  print(string.format("BM_CollectCycle/%d %.3f", live, total * 1e9 / (rounds * live)))
end
