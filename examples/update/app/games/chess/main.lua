-- Chess: sets up the board.
local board = require("games.chess.res.board")
print("chess", #board)
