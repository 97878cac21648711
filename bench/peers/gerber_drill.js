// Parses a drill file with the gerber-parser package (its drill mode) and
// counts what it emits, for timing against the program's drill import.
'use strict';
const fs = require('fs');
const gerberParser = require('gerber-parser');

const file = process.argv[2];
if (!file) {
  console.error('usage: node gerber_drill.js file.drl');
  process.exit(2);
}
const t0 = process.hrtime.bigint();
let objects = 0;
const parser = gerberParser({filetype: 'drill'});
parser.on('data', () => { objects++; });
parser.on('error', (e) => { console.error(String(e)); process.exit(1); });
parser.on('end', () => {
  const s = Number(process.hrtime.bigint() - t0) / 1e9;
  console.log(`seconds=${s.toFixed(6)} objects=${objects}`);
  process.exit(objects > 0 ? 0 : 1);
});
fs.createReadStream(file).pipe(parser);
