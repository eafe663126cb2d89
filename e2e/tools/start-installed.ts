// Starts the program a desktop entry names (its Exec line, with field codes dropped) the way a
// desktop menu would, waits for its window's page to render, keeps a screenshot and closes it.
//   node --import tsx tools/start-installed.ts /usr/share/applications/<id>.desktop
import assert from 'node:assert/strict';
import { accessSync, constants, readFileSync } from 'node:fs';
import { startApp, stopDisplay } from '../lib/app.ts';

const entry = process.argv[2];
if (!entry) throw new Error('usage: start-installed.ts <desktop entry>');
const exec = /^Exec=(.*)$/m.exec(readFileSync(entry, 'utf8'))?.[1];
assert.ok(exec, `${entry} has no Exec line`);
const [command] = exec.split(/\s+/).filter((word) => !/^%[fFuUdDnNickvm]$/.test(word));
assert.ok(command, `${entry}: empty Exec line`);

// The entry names the program by name, so it is found on PATH as a menu would find it.
const program = command.startsWith('/')
  ? command
  : (process.env.PATH ?? '')
      .split(':')
      .map((dir) => `${dir}/${command}`)
      .find((path) => {
        try {
          accessSync(path, constants.X_OK);
          return true;
        } catch {
          return false;
        }
      });
assert.ok(program, `${command} is not on PATH`);

const app = await startApp({ binary: program, debugHooks: false });
try {
  await app.page.waitForFunction(
    () => (document.getElementById('root')?.childElementCount ?? 0) > 0,
    { timeout: 30000 },
  );
  const title = await app.page.evaluate(() => document.title);
  assert.match(title, /Lumeno/);
  console.log(`started ${program} from ${entry}: window "${title}" rendered`);
  await app.screenshot('installed-package-start');
} finally {
  const code = await app.close();
  stopDisplay();
  assert.equal(code, 0, 'the installed program closed cleanly');
}
