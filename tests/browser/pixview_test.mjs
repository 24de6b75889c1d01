// pixview's page in a real browser: headless Chromium (the system's own),
// driven through its DevTools protocol by puppeteer-core. The test starts
// pixview on a free port and Chromium with a fresh profile, and stops both.
//
//   node pixview_test.mjs PIXVIEW [SCREENSHOT.png]
//
// Exit status 0 when every check passed, 1 when one failed, 77 (skipped)
// when no Chromium is found (set CHROMIUM to its path, or put chromium on
// PATH) or puppeteer-core is not installed (npm ci in this folder).
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";

// --firefox: the same checks in Firefox (FIREFOX, or firefox-esr or firefox on PATH).
const argv = process.argv.slice(2);
const firefox = argv[0] === "--firefox";
if (firefox) argv.shift();
const [pixviewPath, screenshotPath] = argv;
if (!pixviewPath) {
  console.error("usage: node pixview_test.mjs [--firefox] PIXVIEW [SCREENSHOT.png]");
  process.exit(2);
}

function findBrowser() {
  const set = firefox ? process.env.FIREFOX : process.env.CHROMIUM;
  if (set) return existsSync(set) ? set : null;
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    for (const name of firefox ? ["firefox-esr", "firefox"] : ["chromium", "chromium-browser"]) {
      const p = join(dir, name);
      if (existsSync(p)) return p;
    }
  }
  return null;
}

const executable = findBrowser();
if (!executable) {
  console.log(`skipped: no ${firefox ? "firefox" : "chromium"} on PATH`);
  process.exit(77);
}
let puppeteer;
try {
  puppeteer = (await import("puppeteer-core")).default;
} catch {
  console.log("skipped: puppeteer-core is not installed (npm ci in tests/browser)");
  process.exit(77);
}

// pixview on a free port; its first line says where.
function startPixview() {
  const child = spawn(pixviewPath, ["--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("pixview said nothing in 10 s")), 10000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/serving (http:\/\/\S+)/);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1] });
      }
    });
    child.on("exit", (code) => reject(new Error(`pixview ended with ${code}: ${out}`)));
  });
}

let passed = 0;
let failed = 0;
function check(ok, what, detail = "") {
  if (ok) {
    passed++;
    console.log(`ok   ${what}`);
  } else {
    failed++;
    console.log(`FAIL ${what} ${detail}`);
  }
}

// The picture as the page shows it, drawn into a canvas at 256 x 192:
// how many colours it has, and the colour of a pixel of the sky (right of
// the sun, above the hill).
async function picture(page) {
  return page.evaluate(async () => {
    const img = document.getElementById("image");
    await img.decode();
    const c = document.createElement("canvas");
    c.width = 256;
    c.height = 192;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0, 256, 192);
    const d = g.getImageData(0, 0, 256, 192).data;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 4) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    const at = (x, y) => Array.from(d.slice((y * 256 + x) * 4, (y * 256 + x) * 4 + 3));
    return { colours: colours.size, sky: at(250, 60), natural: img.naturalWidth };
  });
}

// Waits for the page to finish a drawing after the one numbered `after`,
// of the text as it stands (a pause while typing may draw a part of it).
async function drawnAfter(page, after) {
  await page.waitForFunction(
    (prev) => document.body.dataset.drawn && document.body.dataset.drawn !== prev && !document.body.dataset.busy,
    { timeout: 15000 }, after);
  return page.evaluate(() => document.body.dataset.drawn);
}

// Selects the text `find` in the editor and types `typed` over it, key by key.
async function typeOver(page, find, typed) {
  const found = await page.evaluate((find) => {
    const t = document.getElementById("text");
    const i = t.value.indexOf(find);
    if (i < 0) return false;
    t.focus();
    t.setSelectionRange(i, i + find.length);
    return true;
  }, find);
  if (!found) throw new Error(`"${find}" is not in the editor`);
  await page.keyboard.type(typed, { delay: 20 });
}

const profile = mkdtempSync(join(tmpdir(), firefox ? "pixview-firefox-" : "pixview-chromium-"));
const downloads = join(profile, "downloads");
mkdirSync(downloads);
let server = null;
let browser = null;
try {
  server = await startPixview();
  if (firefox) {
    // Firefox through WebDriver BiDi; downloads go to the profile's folder
    // without asking, and nothing is fetched from outside.
    browser = await puppeteer.launch({
      browser: "firefox", executablePath: executable, headless: true, userDataDir: profile,
      defaultViewport: { width: 1280, height: 720 },
      extraPrefsFirefox: {
        "browser.download.folderList": 2, "browser.download.dir": downloads,
        "browser.download.useDownloadDir": true, "browser.download.always_ask_before_handling_new_types": false,
        "app.update.enabled": false, "network.captive-portal-service.enabled": false,
      },
    });
  } else {
    const args = [
      "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`,
    ];
    // Chromium will not start as root without it; users are not root.
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    browser = await puppeteer.launch({
      executablePath: executable, headless: true, args, userDataDir: profile, defaultViewport: { width: 1280, height: 720 },
    });
  }
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));

  await page.goto(server.url + "?example=cottage", { waitUntil: "load" });
  let drawn = await drawnAfter(page, "");
  const first = await picture(page);
  check(first.natural > 0 && first.colours >= 6, "the cottage is drawn", JSON.stringify(first));
  const name = await page.$eval("#name", (e) => e.textContent);
  check(name === "cottage.pix", "the example's name is shown", name);

  // The sky's colour (line 11: green 5, red 3, blue 7) typed anew: a sunset.
  await typeOver(page, "setcolor 5 3 7", "setcolor 3 7 1");
  const lastKey = Date.now();
  drawn = await drawnAfter(page, drawn);
  // A figure to look at, not a check: timing belongs to benchmarks.
  console.log(`     drawn again ${Date.now() - lastKey} ms after the last key`);
  const second = await picture(page);
  check(JSON.stringify(second.sky) !== JSON.stringify(first.sky), "a typed change changes the picture",
        `sky ${first.sky} -> ${second.sky}`);
  check(second.sky[0] > 200 && second.sky[1] > 60 && second.sky[1] < 140 && second.sky[2] < 60, "the sky is in the colour typed (green 3, red 7, blue 1)",
        `${second.sky}`);

  // An error on line 33: the sun's X out of the screen.
  await typeOver(page, "sarcfa 205 160 235 160", "sarcfa 205 160 935 160");
  drawn = await drawnAfter(page, drawn);
  const marked = await page.evaluate(() => ({
    gutter: Array.from(document.querySelectorAll("#gutter span.err")).map((s) => Number(s.dataset.line)),
    marks: Array.from(document.querySelectorAll("#marks .mark")).map((s) => Number(s.dataset.line)),
    messages: Array.from(document.querySelectorAll("#messages li")).map((li) => li.textContent),
  }));
  check(JSON.stringify(marked.gutter) === "[33]" && JSON.stringify(marked.marks) === "[33]",
        "the error is marked at line 33", JSON.stringify(marked));
  check(marked.messages.length === 1 && marked.messages[0] === "33:16: error: Out of scale 'X', ignore",
        "the message gives its line and column", JSON.stringify(marked.messages));
  const third = await picture(page);
  check(third.colours >= 5, "the picture is still drawn from the code before and after the error",
        JSON.stringify(third));

  if (screenshotPath) {
    await page.screenshot({ path: screenshotPath });
    console.log(`     screenshot: ${screenshotPath}`);
  }

  // Play: the picture drawn as it arrives at 1200 bit/s, an SVG whose
  // parts appear at their times.
  const before = await page.$eval("#image", (e) => e.src);
  await page.click("#play");
  await page.waitForFunction((b) => document.getElementById("image").src !== b, { timeout: 15000 }, before);
  const played = await page.evaluate(async () => {
    const svg = await (await fetch(document.getElementById("image").src)).text();
    return { sets: (svg.match(/<set /g) || []).length, status: document.getElementById("status").textContent };
  });
  check(played.sets > 10 && /playing/.test(played.status), "Play shows the drawing as it arrives",
        JSON.stringify(played));

  // Back to a good source: the marks go.
  await typeOver(page, "935", "235");
  drawn = await drawnAfter(page, drawn);
  const cleared = await page.$$eval("#gutter span.err, #marks .mark", (e) => e.length);
  check(cleared === 0, "the marks go when the error is mended", `${cleared} left`);

  // Code opened with the file chooser: shown as its listing, drawn again.
  // The bytes are SO, LINEA (0,0) (255/256,0), CS.
  const nap = join(profile, "line.nap");
  writeFileSync(nap, Buffer.from([0x0e, 0x28, 0x40, 0x40, 0x40, 0x58, 0x78, 0x78, 0x0c]));
  const input = await page.$("#open");
  await input.uploadFile(nap);
  drawn = await drawnAfter(page, drawn);
  const opened = await page.evaluate(() => ({
    text: document.getElementById("text").value,
    switches: document.getElementById("switches").value,
    name: document.getElementById("name").textContent,
    messages: document.querySelectorAll("#messages li").length,
  }));
  check(/\nLINEA,\(0,0\),\(255,0\)\nCS\n/.test(opened.text) && opened.switches === "-Ignorecase" &&
        opened.name === "line.pix" && opened.messages === 0,
        "code opened is shown as its listing and assembles again", JSON.stringify(opened));

  // A source dropped on the page, in Shift-JIS as the programs write text.
  drawn = await page.evaluate(async (prev) => {
    const bytes = new Uint8Array([...new TextEncoder().encode('setcolor 7 0 0\nsrectfa 0 0 255 191\ntype "'),
                                  0x8a, 0xbf, 0x8e, 0x9a, 0x0a]);
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], "green.pix"));
    window.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    return prev;
  }, drawn);
  drawn = await drawnAfter(page, drawn);
  const dropped = await page.evaluate(() => ({
    text: document.getElementById("text").value, name: document.getElementById("name").textContent,
  }));
  check(dropped.text === 'setcolor 7 0 0\nsrectfa 0 0 255 191\ntype "漢字\n' && dropped.name === "green.pix",
        "a dropped Shift-JIS source opens as its text", JSON.stringify(dropped));
  const green = await picture(page);
  check(green.sky[1] > 200 && green.sky[0] < 60 && green.sky[2] < 60, "and is drawn (green 7: the whole screen green)",
        `${green.sky}`);

  // Downloads: the code, a PNG and the SVG, into a folder of the profile.
  if (!firefox) {
    const cdp = await browser.target().createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  }
  const want = { "green.nap": null, "green.png": null, "green.svg": null };
  for (const id of ["get-code", "get-png", "get-svg"]) await page.click("#" + id);
  for (let i = 0; i < 100 && Object.keys(want).some((n) => !readdirSync(downloads).includes(n)); i++) {
    await new Promise((r) => setTimeout(r, 100));
  }
  for (const n of Object.keys(want)) want[n] = existsSync(join(downloads, n)) ? readFileSync(join(downloads, n)) : null;
  const code = want["green.nap"];
  check(code !== null && code.includes(Buffer.from([0x0e])) && code.length > 10, "the code downloads", `${code && code.length} bytes`);
  check(want["green.png"] !== null && want["green.png"].subarray(0, 8).equals(Buffer.from("89504e470d0a1a0a", "hex")),
        "a PNG downloads");
  check(want["green.svg"] !== null && want["green.svg"].toString().includes("<svg"), "the SVG downloads");
  check(errors.length === 0, "no script errors on the page", errors.join("; "));
} catch (e) {
  failed++;
  console.log(`FAIL ${e.stack || e}`);
} finally {
  if (browser) await browser.close();
  if (server) {
    const ended = new Promise((resolve) => server.child.on("exit", (code, signal) => resolve({ code, signal })));
    server.child.kill("SIGTERM");
    const { code } = await ended;
    check(code === 0, "pixview ends with status 0 on SIGTERM", `status ${code}`);
  }
  rmSync(profile, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
