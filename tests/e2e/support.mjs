import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after } from 'node:test';

import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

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

const kBrowserPrograms = {
  chromium: { variable: 'PEMTAR_CHROMIUM', program: 'chromium' },
  firefox: { variable: 'PEMTAR_FIREFOX', program: 'firefox-esr' },
};

// The browsers a run checks the pages in: both, or those PEMTAR_BROWSERS
// names, so each can be a test of its own.
export function browserNames() {
  const named = (process.env.PEMTAR_BROWSERS || 'chromium,firefox').split(',');
  return Object.keys(kBrowserPrograms).filter((name) => named.includes(name));
}

// Checks that need no browser run once, with Chromium's.
export const bBrowserFreeChecks = browserNames().includes('chromium');

// Why the browser cannot run here, or null. Chromium is one of the test
// packages, so its absence fails the run; Firefox's only skips its checks.
export function browserMissing(name) {
  if (name === 'chromium') return null;
  const { variable, program } = kBrowserPrograms[name];
  return process.env[variable] || findOnPath(program) ? null : `${program} not found: install it, or set ${variable}`;
}

// One tab, with the same few calls in either browser. `native` is the
// driver's own page, for what only one browser's checks do. Where the two
// drivers' calls agree, they are made here.
class Tab {
  constructor(page) {
    this.native = page;
    this.errors = [];
    page.on('pageerror', (error) => this.errors.push(error.message));
  }

  goto(url) { return this.native.goto(url, { waitUntil: 'load' }); }
  url() { return this.native.url(); }
  evaluate(fn, arg) { return this.native.evaluate(fn, arg); }
  press(key) { return this.native.keyboard.press(key); }
  type(text) { return this.native.keyboard.type(text); }
  clickAt(x, y) { return this.native.mouse.click(x, y); }
  screenshot(file) { return this.native.screenshot({ path: file, fullPage: true }); }
  reload() { return this.native.reload({ waitUntil: 'load' }); }
  close() { return this.native.close(); }

  async navigates(action) {
    await Promise.all([this.native.waitForNavigation({ waitUntil: 'load' }), action()]);
  }
}

class PlaywrightTab extends Tab {
  constructor(page) {
    super(page);
    this.requests = [];
    page.on('request', (request) => this.requests.push(request.url()));
  }

  back() { return this.native.goBack(); }
  waitFor(fn, arg) { return this.native.waitForFunction(fn, arg); }
  click(selector, index = 0) { return this.native.locator(selector).nth(index).click(); }
  setViewport(width, height) { return this.native.setViewportSize({ width, height }); }
  // A one-finger swipe, as a touch screen sends it.
  async swipe(x0, y0, x1, y1) {
    this.cdp ??= await this.native.context().newCDPSession(this.native);
    await this.cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    const at = (k) => [{ x: x0 + ((x1 - x0) * k) / 8, y: y0 + ((y1 - y0) * k) / 8 }];
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(0) });
    for (let k = 1; k <= 8; ++k) await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(k) });
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  // Ctrl-click, and the address of the tab it opened, once loaded.
  async openedInTab(selector, index = 0) {
    const [tab] = await Promise.all([
      this.native.context().waitForEvent('page'),
      this.native.locator(selector).nth(index).click({ modifiers: ['Control'] }),
    ]);
    await tab.waitForLoadState();
    const url = tab.url();
    await tab.close();
    return url;
  }

  async requested() { return this.requests; }
}

class PuppeteerTab extends Tab {
  // Puppeteer's goBack waits for a load that a step back within the page
  // never brings, so the step is the page's own.
  back() { return this.native.evaluate(() => history.back()); }

  waitFor(fn, arg) { return this.native.waitForFunction(fn, {}, arg); }
  async click(selector, index = 0) { await (await this.#nth(selector, index)).click(); }
  setViewport(width, height) { return this.native.setViewport({ width, height }); }
  // A key with modifiers, as Playwright names it: "Shift+Tab".
  async press(key) {
    const keys = key.length > 1 ? key.split('+') : [key];
    const last = keys.pop();
    for (const modifier of keys) await this.native.keyboard.down(modifier);
    await this.native.keyboard.press(last);
    for (const modifier of keys.reverse()) await this.native.keyboard.up(modifier);
  }
  async swipe(x0, y0, x1, y1) {
    const touch = await this.native.touchscreen.touchStart(x0, y0);
    for (let k = 1; k <= 8; ++k) await touch.move(x0 + ((x1 - x0) * k) / 8, y0 + ((y1 - y0) * k) / 8);
    await touch.end();
  }

  async openedInTab(selector, index = 0) {
    const element = await this.#nth(selector, index);
    // A target's opener is not told over WebDriver BiDi: the next tab is it.
    const opened = new Promise((resolve) => this.native.browser().once('targetcreated', resolve));
    await this.native.keyboard.down('Control');
    try {
      await element.click();
    } finally {
      await this.native.keyboard.up('Control');
    }
    const tab = await (await opened).page();
    await tab.waitForFunction(() => location.href !== 'about:blank' && document.readyState === 'complete');
    const url = tab.url();
    await tab.close();
    return url;
  }

  // Firefox tells no requests for file: URLs over WebDriver BiDi, so the
  // page's own record of what it loaded stands in.
  async requested() {
    return this.native.evaluate(() => [location.href, ...performance.getEntriesByType('resource').map((entry) => entry.name)]);
  }

  async #nth(selector, index) {
    const elements = await this.native.$$(selector);
    if (!elements[index]) throw new Error(`no element ${index} for ${selector}`);
    return elements[index];
  }
}

// A fresh profile folder each time, so no earlier run or user profile leaks
// into what the browser shows. Options: javaScriptEnabled, and colourScheme
// ('light' unless told), which Firefox takes only at its start.
export async function launchBrowser(options = {}, name = 'chromium') {
  const { javaScriptEnabled = true, colourScheme = 'light' } = options;
  const missing = browserMissing(name);
  if (missing) throw new Error(missing);
  const { variable, program } = kBrowserPrograms[name];
  const executablePath = tool(variable, program);
  const userData = makeTempDir(`pemtar-e2e-${name}-`);
  const removeProfile = () => fs.rmSync(userData, { recursive: true, force: true });
  if (name === 'chromium') {
    const context = await chromium.launchPersistentContext(userData, {
      executablePath,
      headless: true,
      viewport: { width: 900, height: 700 },
      javaScriptEnabled,
      colorScheme: colourScheme,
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
      name,
      context,
      newTab: async () => new PlaywrightTab(await context.newPage()),
      async close() {
        await context.close();
        removeProfile();
      },
    };
  }
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath,
    headless: true,
    userDataDir: userData,
    defaultViewport: { width: 900, height: 700 },
    extraPrefsFirefox: {
      'javascript.enabled': javaScriptEnabled,
      'layout.css.prefers-color-scheme.content-override': colourScheme === 'dark' ? 0 : 1,
      // Debian's firefox-esr only recommends libavcodec, so a user may well
      // have none: the players must play with Firefox's own decoders alone.
      'media.ffmpeg.enabled': false,
    },
  });
  return {
    name,
    newTab: async () => new PuppeteerTab(await browser.newPage()),
    async close() {
      await browser.close();
      removeProfile();
    },
  };
}

// One browser for a test file's tests, launched with `options`: started on
// first use, and closed after the tests of the suite that asked for it,
// together with `root`, the file's temporary folder, unless that is null. `skip` says why the
// browser's tests cannot run, or is false.
export function browserForTests(root, name = 'chromium', options = {}) {
  let session;
  after(async () => {
    await (await session?.catch(() => null))?.close();
    if (root) fs.rmSync(root, { recursive: true, force: true });
  });
  const started = () => (session ??= launchBrowser(options, name));
  return {
    name,
    skip: browserMissing(name) || false,
    newPage: async () => (await started()).context.newPage(),
    newTab: async () => (await started()).newTab(),
    // A tab at the page, closed once `onTab` is done with it.
    async open(url, onTab) {
      const tab = await this.newTab();
      try {
        await tab.goto(url);
        return await onTab(tab);
      } finally {
        await tab.close();
      }
    },
  };
}

// A test file's browsers, as browserForTests gives each.
export function browsersForTests(root) {
  return browserNames().map((name) => browserForTests(root, name));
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

const kWcagTags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
let axeSource = null;

// The page's violations of the WCAG 2.1 A and AA rules, as axe-core finds
// them in the tab's current state: one line a rule, with where it failed.
export async function accessViolations(tab) {
  axeSource ??= fs.readFileSync(new URL('./node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');
  if (!(await tab.evaluate(() => typeof window.axe === 'object'))) await tab.evaluate(axeSource);
  const violations = await tab.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
    return result.violations.map((rule) =>
      `${rule.id}: ${rule.nodes.slice(0, 3).map((node) => node.target.join(' ')).join(', ')}` +
      (rule.nodes.length > 3 ? ` and ${rule.nodes.length - 3} more` : ''));
  }, kWcagTags);
  return violations;
}
