-- Starts the chosen game.
local game = arg[1] or "chess"
require("games." .. game .. ".main")
