// The memory of the processes this script started, a browser's above all:
// the proportional set sizes of all of them, summed, so memory they share
// is counted once.

import fs from 'node:fs';

// Every process in the tree under `pid`, by the parents /proc names.
function treeOf(pid) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'latin1');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const all = [];
  const todo = [pid];
  while (todo.length > 0) {
    const next = todo.pop();
    all.push(next);
    todo.push(...(children.get(next) ?? []));
  }
  return all;
}

// In KiB, this script's own process left out.
export function childrenKib() {
  let total = 0;
  for (const pid of treeOf(process.pid)) {
    if (pid === process.pid) continue;
    try {
      const line = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'latin1').match(/^Pss:\s+(\d+)/m);
      if (line) total += Number(line[1]);
    } catch {
      // gone meanwhile
    }
  }
  return total;
}
