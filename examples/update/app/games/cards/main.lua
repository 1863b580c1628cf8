-- Cards: deals a hand.
local deck = {}
for i = 1, 52 do deck[i] = i end
print("cards", #deck)
