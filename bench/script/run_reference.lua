-- Times one benchmark program under a reference interpreter: the chunk is called `arg[2]` times
-- (five when not given); prints the processor time of the first run and the best of the later runs,
-- in seconds (script_run does the same for our machine).
local chunk = assert(loadfile(arg[1]))
local runs = tonumber(arg[2]) or 5
local first, best
for run = 1, runs do
  local start = os.clock()
  chunk()
  local seconds = os.clock() - start
  if run == 1 then
    first = seconds
  elseif not best or seconds < best then
    best = seconds
  end
end
print(string.format("%.6f %.6f", first, best))
