// Measures what a playing build costs the page: in plug-in mode, with the stand-in native side,
// status events come as the plug-in sends them while a build sounds (every 33 ms, the progress
// advancing and the peak changing at each one) for 10 s, after 10 s with nothing happening.
// Prints, for each stretch, the page's main-thread time from the browser's own metrics and the
// processor time of Chromium's processes (software rendering, as in the plug-in's web view), in
// percent of one core. Asserts nothing: the figures depend on the machine and what else runs on it.
//
//   node tests/page/perf-status.mjs [PAGE.html]    (another version of the page, its scripts and style
//                                                  beside it; default ui/index.html)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startServer, launchBrowser, openPage } from './helpers.mjs';
import { installNative, nativeOf } from './native.mjs';

const SECONDS = 10;
const EVENT_MS = 33;
const TICKS_PER_SECOND = 100;    // the kernel's clock ticks in /proc/PID/stat (USER_HZ)

// Processor time so far, in seconds, of every process below this one, by Chromium process type.
function chromiumTimes() {
  const procs = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');   // from the third field, the state
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      const type = (/--type=([\w-]+)/.exec(cmdline) || [, 'browser'])[1];
      procs.push({ pid: Number(entry), ppid: Number(fields[1]), type, seconds: (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND });
    } catch {
      // gone meanwhile
    }
  }
  const ours = new Set([process.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of procs) if (!ours.has(p.pid) && ours.has(p.ppid)) { ours.add(p.pid); grew = true; }
  }
  const times = {};
  for (const p of procs) if (p.pid !== process.pid && ours.has(p.pid)) times[p.type] = (times[p.type] || 0) + p.seconds;
  return times;
}

async function mainThreadTimes(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(metrics.map(({ name, value }) => [name, value]));
  return { task: m.TaskDuration, script: m.ScriptDuration, layout: m.LayoutDuration, style: m.RecalcStyleDuration };
}

// Runs one stretch and prints what it cost.
async function measure(name, cdp, run) {
  const [cpu0, main0, t0] = [chromiumTimes(), await mainThreadTimes(cdp), performance.now()];
  await run();
  const [cpu1, main1, t1] = [chromiumTimes(), await mainThreadTimes(cdp), performance.now()];
  const wall = (t1 - t0) / 1000;
  const pct = seconds => (100 * seconds / wall).toFixed(1).padStart(5) + ' %';
  const main = Object.keys(main0).map(k => `${k} ${pct(main1[k] - main0[k])}`).join(', ');
  const processes = Object.keys(cpu1).sort().map(k => `${k} ${pct(cpu1[k] - (cpu0[k] || 0))}`).join(', ');
  const total = Object.keys(cpu1).reduce((sum, k) => sum + cpu1[k] - (cpu0[k] || 0), 0);
  console.log(`${name} (${wall.toFixed(1)} s):`);
  console.log(`  page main thread: ${main}`);
  console.log(`  Chromium processes: ${processes}; all ${pct(total)}`);
}

const pageFile = process.argv[2];
const server = await startServer();
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, server, {
    viewport: { width: 1000, height: 760 },
    beforeLoad: async p => {
      await installNative(p);
      if (pageFile) {
        const html = '<!doctype html>\n' + fs.readFileSync(pageFile, 'utf8');
        await p.route(server.url, route => route.fulfill({ contentType: 'text/html; charset=utf-8', body: html }));
        // Its own scripts and style sheet come from beside it too; JUCE's library from the server.
        const dir = path.dirname(path.resolve(pageFile));
        const beside = url => /^\/[\w-]+\.(js|css)$/.test(url.pathname) && fs.existsSync(path.join(dir, url.pathname));
        await p.route(beside, route => route.fulfill({ path: path.join(dir, new URL(route.request().url()).pathname) }));
      }
    },
  });
  await page.waitForSelector('body[data-bridge="connected"]');
  await page.evaluate(() => document.fonts.ready);
  await nativeOf(page).settle();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  console.log(`page: ${pageFile || 'ui/index.html'}; load average before: ${os.loadavg().map(v => v.toFixed(2)).join(' ')}`);

  await measure('idle, no events', cdp, () => new Promise(r => setTimeout(r, SECONDS * 1000)));
  await measure(`a build playing, an event every ${EVENT_MS} ms`, cdp, () => page.evaluate(([seconds, every]) => new Promise(resolve => {
    const start = performance.now();
    const timer = setInterval(() => {
      const progress = (performance.now() - start) / (seconds * 1000);
      if (progress >= 1) {
        clearInterval(timer);
        window.__native.status({ progress: 1, building: false, peak: 0, bpm: 124 });
        resolve();
        return;
      }
      window.__native.status({ progress, building: true, peak: 0.2 + 0.6 * Math.random(), bpm: 124 });
    }, every);
  }), [SECONDS, EVENT_MS]));
  console.log(`load average after: ${os.loadavg().map(v => v.toFixed(2)).join(' ')}`);
} finally {
  await browser.close();
  await server.close();
}
