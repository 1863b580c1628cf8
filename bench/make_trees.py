#!/usr/bin/env python3
"""Makes the benchmark trees below WORK_FOLDER, the same names and sizes on every run (seeded).

Usage: make_trees.py WORK_FOLDER "large tail small single"

  large     8 files of 256 MiB
  tail      ~20,000 files of long-tailed sizes, 2 GiB in all
  small     100,000 files of 0-4 KiB
  single    one file of 1 GiB
"""
import os, random, sys
work, trees = sys.argv[1], sys.argv[2].split()
rng = random.Random(1)
pool = os.urandom(64 << 20)  # random content, sliced at random offsets

def write(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        while size > 0:
            start = rng.randrange(0, len(pool) - (1 << 20))
            piece = min(size, 1 << 20)
            out.write(pool[start:start + piece])
            size -= piece

for i in range(8 if "large" in trees else 0):
    write(f"{work}/large/app/games/g{i % 2}/f{i}.bin", 256 << 20)

# Long-tailed sizes: many small files, a few very large ones, 2 GiB in all.
total, sizes = 2 << 30, []
while sum(sizes) < total:
    sizes.append(min(int(rng.paretovariate(0.9) * 5000), 200 << 20))
sizes[-1] -= sum(sizes) - total
for i, size in enumerate(sizes if "tail" in trees else []):
    write(f"{work}/tail/app/games/g{i % 7}/d{i // 500}/f{i}.dat", max(size, 0))

for i in range(100000 if "small" in trees else 0):
    write(f"{work}/small/app/games/g{i % 5}/d{i // 1000}/f{i}.lua", rng.randrange(0, 4097))

if "single" in trees:
    write(f"{work}/single/one.bin", 1 << 30)
if "tail" in trees:
    print(f"tail: {len(sizes)} files")
