-- Times one benchmark program under a reference interpreter: the best of five runs, in seconds.
local chunk = assert(loadfile(arg[1]))
local best
for _ = 1, 5 do
  local start = os.clock()
  chunk()
  local seconds = os.clock() - start
  if not best or seconds < best then best = seconds end
end
print(string.format("%.6f", best))
