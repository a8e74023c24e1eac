import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';

import { chromium } from 'playwright-core';

export function findOnPath(name) {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(folder || '.', name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  return null;
}

export function tool(variable, name) {
  const found = process.env[variable] || findOnPath(name);
  if (!found) throw new Error(`${name} not found: put it on PATH or set ${variable}`);
  return found;
}

export function makeTempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A fresh profile folder each time, so no earlier run or user profile leaks
// into what the browser shows. `options` are the context's, such as
// javaScriptEnabled.
export async function launchBrowser(options = {}) {
  const userData = makeTempDir('pemtar-e2e-chromium-');
  const context = await chromium.launchPersistentContext(userData, {
    executablePath: tool('PEMTAR_CHROMIUM', 'chromium'),
    headless: true,
    viewport: { width: 900, height: 700 },
    ...options,
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(userData, { recursive: true, force: true });
    },
  };
}

// One browser for a test file's tests: started before them, and closed after
// them together with the file's temporary folder.
export function browserForTests(root) {
  let session;
  before(async () => {
    session = await launchBrowser();
  });
  after(async () => {
    await session?.close();
    fs.rmSync(root, { recursive: true, force: true });
  });
  return { newPage: () => session.context.newPage() };
}

// Runs pemtar-cli with a profile folder of its own, so the stored choices of
// whoever runs the tests play no part.
export function runCli(args, configHome, moreEnv = {}) {
  const env = { ...process.env, ...moreEnv, XDG_CONFIG_HOME: configHome, XDG_DATA_HOME: configHome };
  delete env.PEMTAR_CODEPAGE;
  return spawnSync(tool('PEMTAR_CLI', 'pemtar-cli'), args, { env, encoding: 'utf8' });
}

// tidy exits 0 when clean, 1 for warnings only and 2 when it found errors.
export function runTidy(pagePath, codePage) {
  const encoding = codePage === 'cp932' ? '-shiftjis' : '-utf8';
  const result = spawnSync(tool('PEMTAR_TIDY', 'tidy'), ['-e', '-q', encoding, pagePath], { encoding: 'utf8' });
  return { status: result.status, report: `${result.stdout}${result.stderr}` };
}

// The bytes of the file a file: URL names: its path with the
// percent-encoding undone byte by byte, as the file system will see it.
export function fileUrlToBytes(href) {
  const url = new URL(href);
  if (url.protocol !== 'file:' || url.host !== '') throw new Error(`not a local file URL: ${href}`);
  const bytes = [];
  const text = url.pathname;
  for (let i = 0; i < text.length; ++i) {
    if (text[i] === '%' && /^[0-9A-Fa-f]{2}$/.test(text.slice(i + 1, i + 3))) {
      bytes.push(parseInt(text.slice(i + 1, i + 3), 16));
      i += 2;
    } else {
      const code = text.charCodeAt(i);
      if (code > 0x7e) throw new Error(`unencoded character in ${href}`);
      bytes.push(code);
    }
  }
  return Buffer.from(bytes);
}

export function localDate(time) {
  const two = (n) => String(n).padStart(2, '0');
  return `${time.getFullYear()}/${two(time.getMonth() + 1)}/${two(time.getDate())}`;
}
