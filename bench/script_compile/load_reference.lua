-- Compiles a file `arg[2]` times (five when not given) with `load`, which compiles without running;
-- prints the processor time of the first compile and the best of the later ones, in seconds
-- (script_run -p does the same for our compiler).
local file = assert(io.open(arg[1], "rb"))
local text = file:read("a")
file:close()
local runs = tonumber(arg[2]) or 5
local first, best
for run = 1, runs do
  local start = os.clock()
  assert(load(text, "=script"))
  local seconds = os.clock() - start
  if run == 1 then
    first = seconds
  elseif not best or seconds < best then
    best = seconds
  end
end
print(string.format("%.6f %.6f", first, best))
