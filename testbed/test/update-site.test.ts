import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startUpdateSite, type UpdateScenario, type UpdateSite } from '../src/update-site/index.ts';

interface Manifest {
  version: string;
  build: number;
  notes: string;
  platforms: Record<string, { url: string; sha256: string; build: number }>;
}

describe('update site', () => {
  let dir: string;
  let executable: string;
  let exeBytes: Buffer;
  let site: UpdateSite;

  before(async () => {
    dir = await mkdtemp(join(tmpdir(), 'lumeno-update-test-'));
    executable = join(dir, 'sentrova-desktop');
    exeBytes = randomBytes(300_000);
    await writeFile(executable, exeBytes, { mode: 0o755 });
    site = await startUpdateSite({ executable, currentBuild: 220 });
  });
  after(async () => {
    await site.stop();
    await rm(dir, { recursive: true, force: true });
  });

  const fetchScenario = async (scenario: UpdateScenario) => {
    site.setScenario(scenario);
    const manifest = (await (await fetch(site.manifestUrl)).json()) as Manifest;
    const entry = manifest.platforms.linux!;
    const res = await fetch(entry.url);
    assert.equal(res.status, 200);
    const body = Buffer.from(await res.arrayBuffer());
    assert.equal(Number(res.headers.get('content-length')), body.length);
    const archive = join(dir, `${scenario}.zip`);
    await writeFile(archive, body);
    return {
      manifest,
      entry,
      body,
      archive,
      digest: createHash('sha256').update(body).digest('hex'),
    };
  };

  it('offers the running build as current and the package as a newer build', async () => {
    const current = await fetchScenario('current');
    assert.equal(current.manifest.build, 220);
    assert.deepEqual(Object.keys(current.manifest.platforms).sort(), [
      'linux',
      'linux-flatpak',
      'windows',
    ]);
    const bundle = current.manifest.platforms['linux-flatpak']!;
    assert.match(bundle.url, /\.flatpak$/);
    const bundleBytes = Buffer.from(await (await fetch(bundle.url)).arrayBuffer());
    assert.equal(createHash('sha256').update(bundleBytes).digest('hex'), bundle.sha256);

    const newer = await fetchScenario('newer');
    assert.equal(newer.manifest.build, 221);
    assert.equal(newer.entry.build, 221);
    assert.equal(newer.entry.sha256, newer.digest);
    const out = join(dir, 'newer');
    execFileSync('unzip', ['-q', '-d', out, newer.archive]);
    assert.deepEqual(await readFile(join(out, 'sentrova-desktop')), exeBytes);
    assert.equal((await stat(join(out, 'sentrova-desktop'))).mode & 0o777, 0o755);
  });

  it('has switches for a bad digest, a broken archive and hostile archives', async () => {
    const bad = await fetchScenario('bad-digest');
    assert.notEqual(bad.entry.sha256, bad.digest);
    assert.equal(spawnSync('unzip', ['-tq', bad.archive]).status, 0, 'only the digest is wrong');

    const broken = await fetchScenario('broken-archive');
    assert.equal(broken.entry.sha256, broken.digest, 'the digest matches the broken bytes');
    assert.notEqual(spawnSync('unzip', ['-tq', broken.archive]).status, 0);

    const escaping = await fetchScenario('escaping-entry');
    assert.match(
      execFileSync('unzip', ['-Z1', escaping.archive], { encoding: 'utf8' }),
      /^\.\.\/sentrova-desktop$/m,
    );

    const nested = await fetchScenario('no-executable');
    assert.equal(
      execFileSync('unzip', ['-Z1', nested.archive], { encoding: 'utf8' }).trim(),
      'bin/sentrova-desktop',
    );

    assert.equal(site.downloads(), 7, 'every package fetched was counted');
    site.setScenario('manifest-error');
    assert.equal((await fetch(site.manifestUrl)).status, 500);
  });

  it('offers the packages the build made: the zip as the newer build, the Debian package by hand', async () => {
    const zip = join(dir, 'built.zip');
    const deb = join(dir, 'built.deb');
    const zipBytes = randomBytes(5000);
    const debBytes = randomBytes(7000);
    await writeFile(zip, zipBytes);
    await writeFile(deb, debBytes);
    const built = await startUpdateSite({
      executable,
      portableZip: zip,
      debPackage: deb,
      scenario: 'newer',
    });
    try {
      const manifest = (await (await fetch(built.manifestUrl)).json()) as Manifest;
      const body = async (url: string) => Buffer.from(await (await fetch(url)).arrayBuffer());
      const linux = manifest.platforms.linux!;
      const byHand = manifest.platforms['linux-deb']!;
      assert.match(byHand.url, /\.deb$/);
      assert.deepEqual(await body(linux.url), zipBytes);
      assert.deepEqual(await body(byHand.url), debBytes);
      assert.equal(byHand.sha256, createHash('sha256').update(debBytes).digest('hex'));
      assert.equal(byHand.build, 221);

      built.setScenario('bad-digest');
      const bad = (await (await fetch(built.manifestUrl)).json()) as Manifest;
      const badDeb = bad.platforms['linux-deb']!;
      assert.notEqual(
        badDeb.sha256,
        createHash('sha256')
          .update(await body(badDeb.url))
          .digest('hex'),
      );
    } finally {
      await built.stop();
    }
  });
});
