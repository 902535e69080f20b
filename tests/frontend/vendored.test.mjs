// The files copied out of the npm packages match the locked packages (scripts/vendor-frontend).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';

const root = new URL('../../', import.meta.url);
const read = (path) => readFileSync(new URL(path, root));

test('the font, the skin viewer and their licences are the packages\' own', { skip: !existsSync(new URL('node_modules/skinview3d', root)) && 'npm ci not run' }, () => {
  const jost = 'node_modules/@fontsource-variable/jost/';
  assert.ok(read('frontend/fonts/Kelvaran.woff2').equals(read(`${jost}files/jost-latin-wght-normal.woff2`)));
  assert.ok(read('frontend/fonts/OFL.txt').equals(read(`${jost}LICENSE`)));
  assert.match(read('frontend/fonts/OFL.txt').toString(), /SIL Open Font License, Version 1\.1/);
  const bundle = read('node_modules/skinview3d/bundles/skinview3d.bundle.js').toString()
    .replace(/\/\/# sourceMappingURL=\S*(\n?)$/, '$1');
  assert.ok(read('frontend/assets/skinview3d.bundle.js').toString() === bundle, 'the bundle without its map comment');
  assert.ok(read('frontend/assets/skinview3d.LICENSE.txt').equals(read('node_modules/skinview3d/LICENSE')));
});
