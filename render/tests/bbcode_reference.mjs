// SPDX-License-Identifier: MIT
// tintora-render's merged and fitted forum code as a real BBCode parser renders it
// (@bbob/html with its HTML5 preset, the HTML read back by parse5): the text comes out
// literal, every character of the merged code in its own per-character colour, and every
// run of the fitted code in the colour of one of its characters, within the limit.
//   node bbcode_reference.mjs TINTORA_RENDER
import { execFileSync } from 'node:child_process';
import bbobHtml from '@bbob/html';
import presetHTML5 from '@bbob/preset-html5';
import { parseFragment } from 'parse5';

const render = process.argv[2];
let seed = 4242;
const random = () => { // mulberry32: the same texts on every run
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const pieces = ['a', 'b', 'c', ' ', '[', ']', '/', '<', '&', '>', '\u4E2D', '\u{1F600}', '\n',
                '[b]bold[/b]', '[color=red]x[/color]', '[url=http://x]y[/url]', 'word '];
const texts = ['Hello [b]forum[/b] <&> \u4E2D\u6587 \u{1F600}\nsecond line [i]x[/i]\n'];
for (let i = 0; i < 40; ++i) {
  let text = '';
  const length = 1 + Math.floor(random() * (i % 10 === 0 ? 2000 : 120));
  while ([...text].length < length) text += pieces[Math.floor(random() * pieces.length)];
  texts.push(text);
}

// The characters of forum code as the browser would show them, each with its colour and
// the span that holds it. As a forum does, the post's HTML characters are escaped before
// its BBCode is rendered.
const escapeHtml = s => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
function shown(code) {
  const chars = [];
  let spans = 0;
  const walk = (node, colour, span) => {
    if (node.nodeName === '#text')
      for (const ch of node.value) chars.push({ ch, colour, span });
    for (const a of node.attrs || [])
      if (a.name === 'style') {
        const m = /color:\s*(#[0-9A-Fa-f]{6})/.exec(a.value);
        if (m) { colour = m[1].toUpperCase(); span = ++spans; }
      }
    for (const child of node.childNodes || []) walk(child, colour, span);
  };
  walk(parseFragment(bbobHtml(escapeHtml(code), presetHTML5())), null, 0);
  return chars;
}

const run = (args, text) =>
  execFileSync(render, ['--charset', 'UTF-8', ...args],
               { input: Buffer.from(text, 'utf8'), stdio: ['pipe', 'pipe', 'pipe'] })
    .toString('utf8');

let failures = 0, checked = 0;
const fail = message => { if (failures++ < 20) console.log(message); };
const gradients = [['--from', '#FF0000', '--to', '#0000FF'],
                   ['--from', '#C0DCC0', '--to', '#008000', '--blend', 'oklab'],
                   ['--from', '#000000', '--via', '#FF0000', '--via', '#00FF00', '--to', '#0000FF'],
                   ['--from', '#336699', '--to', '#336699']];
texts.forEach((text, t) => {
  const gradient = gradients[t % gradients.length];
  const literal = text; // parse5 reads CR LF as LF, as the text has it
  const perChar = shown(run(gradient, text));
  const letters = perChar.map(c => c.ch).join('');
  if (letters !== literal) fail(`text ${t}: per character, the parser shows ${JSON.stringify(letters)}`);
  // The merged code: the same characters in the same colours.
  const merged = shown(run([...gradient, '--merge'], text));
  if (merged.map(c => c.ch).join('') !== literal) fail(`text ${t}: merged, the text changed`);
  merged.forEach((c, i) => {
    if (c.ch !== '\n' && perChar[i] && c.colour !== perChar[i].colour)
      fail(`text ${t}: merged, character ${i} ${JSON.stringify(c.ch)} is ${c.colour}, not ${perChar[i].colour}`);
  });
  // Fitted to limits from the fewest runs to the merged code: within the limit, the text
  // literal, each run in the colour of one of its characters.
  const mergedLength = [...run([...gradient, '--merge'], text)].length;
  const textLength = [...text.replace(/\n/g, '\r\n')].length;
  for (let k = 0; k < 6; ++k) {
    const limit = textLength + Math.floor(random() * (mergedLength - textLength + 1));
    let code;
    try {
      code = run([...gradient, '--max-length', String(limit)], text);
    } catch (e) {
      if (e.status !== 1) fail(`text ${t}: --max-length ${limit} ended with ${e.status}`);
      continue; // refused: even the fewest runs do not fit
    }
    ++checked;
    if ([...code].length > limit) fail(`text ${t}: ${[...code].length} characters over ${limit}`);
    const fitted = shown(code);
    if (fitted.map(c => c.ch).join('') !== literal) fail(`text ${t}: fitted to ${limit}, the text changed`);
    const runs = new Map();
    fitted.forEach((c, i) => {
      if (c.ch === '\n') return; // a line break has no colour of its own
      if (!runs.has(c.span)) runs.set(c.span, { colour: c.colour, own: new Set() });
      runs.get(c.span).own.add(perChar[i].colour);
    });
    for (const [span, r] of runs)
      if (!r.own.has(r.colour)) fail(`text ${t}: fitted to ${limit}, run ${span} is ${r.colour}, none of its characters' colours`);
  }
});
console.log(`${texts.length} texts, ${checked} fitted codes read by the BBCode parser; ${failures} faults`);
process.exit(failures > 0 || checked < 50 ? 1 : 0);
