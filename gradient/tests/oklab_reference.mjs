// SPDX-License-Identifier: MIT
// The OKLab blend against culori, an independent colour library: for fixed and random
// colour pairs and places, every channel within one step of culori's interpolation in
// OKLab (clamped and rounded to 0..255 as culori formats it).
//   node oklab_reference.mjs OKLAB_MIX
import { execFileSync } from 'node:child_process';
import { formatHex, interpolate } from 'culori';

const tool = process.argv[2];
let seed = 20261215;
const random = () => { // mulberry32: the same cases on every run
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const hex = () => Math.floor(random() * 0x1000000).toString(16).padStart(6, '0').toUpperCase();

const cases = [['FF0000', '0000FF', 1, 2], ['000000', 'FFFFFF', 1, 2], ['C0DCC0', '008000', 3, 7],
               ['00FF00', 'FF00FF', 1, 2], ['FFFF00', '0000FF', 999, 1000]];
for (let i = 0; i < 20000; ++i) {
  const n = 1 + Math.floor(random() * (i % 10 === 0 ? 2147483646 : 1000));
  cases.push([hex(), hex(), Math.floor(random() * (n + 1)), n]);
}
const ours = execFileSync(tool, { input: cases.map(c => c.join(' ')).join('\n') + '\n' })
               .toString().trim().split('\n');
if (ours.length !== cases.length) throw new Error(`${ours.length} answers for ${cases.length} cases`);

let exact = 0, worst = 0, failures = 0;
cases.forEach(([from, to, m, n], i) => {
  const theirs = formatHex(interpolate(['#' + from, '#' + to], 'oklab')(m / n)).slice(1);
  let most = 0;
  for (let c = 0; c < 6; c += 2)
    most = Math.max(most, Math.abs(parseInt(ours[i].slice(c, c + 2), 16) -
                                   parseInt(theirs.slice(c, c + 2), 16)));
  exact += most === 0;
  worst = Math.max(worst, most);
  if (most > 1 && failures++ < 20)
    console.log(`#${from} to #${to} at ${m}/${n}: ours #${ours[i]}, culori #${theirs.toUpperCase()}`);
});
console.log(`${cases.length} mixes: ${exact} equal to culori's, at most ${worst} apart per channel`);
if (cases[0] && ours[0] !== '8C53A2') { console.log(`red to blue halfway: #${ours[0]}`); failures++; }
process.exit(failures > 0 || worst > 1 ? 1 : 0);
