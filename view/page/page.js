// pixview's page: the source in the editor on the left, its picture on the
// right, drawn again a moment after each pause in typing. Everything is done
// by the server's endpoints (/assemble, /list, /render).
"use strict";

const $ = (id) => document.getElementById(id);
const text = $("text");
const gutter = $("gutter");
const marks = $("marks");
const image = $("image");
const LINE = 18;     // px, as in page.css
const PAUSE = 100;   // ms of no typing before the picture is drawn again

const state = {
  name: "untitled.pix",
  code: null,        // Uint8Array of the last code assembled
  svg: null,         // text of the last picture drawn
  messages: [],
  seq: 0,            // the newest drawing asked for
  timer: 0,
  abort: null,
  url: null,         // the object URL the image shows
};

// --- the editor: line numbers and the places of the messages ---

function lineOfMessage(m) { return typeof m.line === "number" && m.line > 0 ? m.line : 0; }
function isWarning(m) { return /^warning:/.test(m.text); }

function drawGutter() {
  const count = text.value.split("\n").length;
  const kinds = new Map();
  for (const m of state.messages) {
    const l = lineOfMessage(m);
    if (l > 0 && kinds.get(l) !== "err") kinds.set(l, isWarning(m) ? "warn" : "err");
  }
  const rows = [];
  for (let i = 1; i <= count; i++) {
    const k = kinds.get(i);
    rows.push(k ? `<span class="${k}" data-line="${i}">${i}</span>` : `<span data-line="${i}">${i}</span>`);
  }
  gutter.innerHTML = rows.join("");
  marks.innerHTML = "";
  for (const [l, k] of kinds) {
    const d = document.createElement("div");
    d.className = "mark " + k;
    d.dataset.line = l;
    d.style.top = (6 + (l - 1) * LINE) + "px";
    marks.appendChild(d);
  }
  syncScroll();
}

function syncScroll() {
  gutter.scrollTop = text.scrollTop;
  marks.style.transform = `translateY(${-text.scrollTop}px)`;
}

function showMessages() {
  const list = $("messages");
  list.innerHTML = "";
  for (const m of state.messages) {
    const li = document.createElement("li");
    li.className = isWarning(m) ? "warn" : "err";
    const l = lineOfMessage(m);
    li.textContent = (l > 0 ? `${l}:${m.column}: ` : "") + m.text;
    if (l > 0) li.addEventListener("click", () => goTo(l, m.column));
    list.appendChild(li);
  }
  drawGutter();
}

// Puts the cursor at a line and column (from 1, in characters).
function goTo(line, column) {
  const lines = text.value.split("\n");
  let at = 0;
  for (let i = 0; i < line - 1 && i < lines.length; i++) at += lines[i].length + 1;
  const chars = Array.from(lines[line - 1] || "");
  at += chars.slice(0, Math.max(0, column - 1)).join("").length;
  text.focus();
  text.setSelectionRange(at, at);
  const top = (line - 1) * LINE;
  if (top < text.scrollTop || top > text.scrollTop + text.clientHeight - 2 * LINE) text.scrollTop = top - text.clientHeight / 3;
}

// --- drawing ---

function status(s) { $("status").textContent = s; }

function fromBase64(s) {
  const bin = atob(s || "");
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

function switches() {
  return ["-Utf8", "-Places", $("switches").value.trim()].filter((s) => s).join(" ");
}

function renderQuery(format, animate) {
  return `/render?width=${encodeURIComponent($("width").value)}&format=${format}` +
         `&terminal=${encodeURIComponent($("terminal").value)}&animate=${animate ? 1 : 0}`;
}

async function assemble(signal) {
  const r = await fetch("/assemble?switches=" + encodeURIComponent(switches()), {
    method: "POST", body: text.value, signal,
    headers: { "Content-Type": "text/plain; charset=utf-8" },
  });
  if (r.status === 200) {
    return { code: new Uint8Array(await r.arrayBuffer()), messages: JSON.parse(r.headers.get("X-Pix-Messages") || "[]") };
  }
  if (r.status === 422) {
    // The code written up to the errors is still drawn, as the programs leave it.
    const j = await r.json();
    return { code: fromBase64(j.code), messages: j.messages };
  }
  return { code: null, messages: [{ line: null, column: null, text: (await r.text()).trim() }] };
}

function show(svg) {
  const url = URL.createObjectURL(new Blob([svg], { type: "image/svg+xml" }));
  image.src = url;
  if (state.url) URL.revokeObjectURL(state.url);
  state.url = url;
}

// body[data-busy] is set from an edit until the picture of the text as it
// then stands is drawn (or could not be); body[data-drawn] counts drawings.
function settle(seq) {
  if (seq === state.seq && !state.timer) delete document.body.dataset.busy;
}

async function redraw() {
  clearTimeout(state.timer);
  state.timer = 0;
  if (state.abort) state.abort.abort();
  const abort = new AbortController();
  state.abort = abort;
  const seq = ++state.seq;
  const t0 = performance.now();
  document.body.dataset.busy = "1";
  try {
    const a = await assemble(abort.signal);
    if (seq !== state.seq) return;
    state.messages = a.messages;
    showMessages();
    if (a.code === null) {
      status(a.messages.map((m) => m.text).join("; "));
      return;
    }
    state.code = a.code;
    const r = await fetch(renderQuery("svg", false), { method: "POST", body: a.code, signal: abort.signal });
    if (seq !== state.seq) return;
    if (!r.ok) {
      status("not drawn: " + (await r.text()).trim());
      return;
    }
    const drawnAs = r.headers.get("X-Pix-Terminal");
    const notice = r.headers.get("X-Pix-Notice");
    state.svg = await r.text();
    if (seq !== state.seq) return;
    show(state.svg);
    const n = a.messages.length;
    status(`${a.code.length} bytes of code, drawn in ${Math.round(performance.now() - t0)} ms` +
           (drawnAs ? ` as ${drawnAs}` : "") + (n ? `; ${n} message${n > 1 ? "s" : ""}` : "") +
           (notice ? `; ${notice}` : ""));
    document.body.dataset.drawn = String(seq);
  } catch (e) {
    if (e.name !== "AbortError") status("not drawn: " + e.message);
  } finally {
    settle(seq);
  }
}

function schedule() {
  clearTimeout(state.timer);
  document.body.dataset.busy = "1";
  state.timer = setTimeout(redraw, PAUSE);
}

async function play() {
  if (!state.code) return;
  status("playing at 1200 bit/s…");
  const r = await fetch(renderQuery("svg", true), { method: "POST", body: state.code });
  if (!r.ok) {
    status("not played: " + (await r.text()).trim());
    return;
  }
  show(await r.text());
}

// --- opening files ---

function setName(name) {
  state.name = name;
  $("name").textContent = name;
}

function load(source, name, listing) {
  text.value = source;
  setName(name);
  // A listing is in upper case: the assembler takes it with -Ignorecase.
  if (listing && !/-i/i.test($("switches").value)) $("switches").value = "-Ignorecase";
  text.scrollTop = 0;
  drawGutter();
  redraw();
}

function looksLikeCode(name, bytes) {
  if (/\.nap$/i.test(name)) return true;
  if (/\.pix$/i.test(name)) return false;
  return bytes.some((b) => b < 0x20 && b !== 9 && b !== 10 && b !== 13 && b !== 0x1a);
}

async function open(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (looksLikeCode(file.name, bytes)) {
    // Code is shown as its pixdis -r -b listing, which assembles back to it
    // (all of it: 0x1A is data, as the renderer draws past it).
    const r = await fetch("/list?switches=-r%20-b&charset=utf-8", { method: "POST", body: bytes });
    if (!r.ok) {
      status("not listed: " + (await r.text()).trim());
      return;
    }
    load(await r.text(), file.name.replace(/\.[^.]*$/, "") + ".pix", true);
    return;
  }
  let source;
  try {
    source = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    source = new TextDecoder("shift_jis").decode(bytes);  // as the programs write text
  }
  load(source, file.name, false);
}

$("open").addEventListener("change", (e) => {
  if (e.target.files.length) open(e.target.files[0]);
  e.target.value = "";
});
let dragDepth = 0;
window.addEventListener("dragenter", (e) => { e.preventDefault(); dragDepth++; document.body.classList.add("dragging"); });
window.addEventListener("dragleave", () => { if (--dragDepth <= 0) { dragDepth = 0; document.body.classList.remove("dragging"); } });
window.addEventListener("dragover", (e) => e.preventDefault());
window.addEventListener("drop", (e) => {
  e.preventDefault();
  dragDepth = 0;
  document.body.classList.remove("dragging");
  if (e.dataTransfer.files.length) open(e.dataTransfer.files[0]);
});

// --- downloads ---

function save(blob, name) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

function baseName() { return state.name.replace(/\.[^.]*$/, "") || "picture"; }

$("get-code").addEventListener("click", () => {
  if (state.code) save(new Blob([state.code], { type: "application/octet-stream" }), baseName() + ".nap");
});
$("get-svg").addEventListener("click", () => {
  if (state.svg) save(new Blob([state.svg], { type: "image/svg+xml" }), baseName() + ".svg");
});
$("get-png").addEventListener("click", async () => {
  if (!state.code) return;
  const r = await fetch(renderQuery("png", false), { method: "POST", body: state.code });
  if (r.ok) save(await r.blob(), baseName() + ".png");
  else status("no PNG: " + (await r.text()).trim());
});

// --- start ---

text.addEventListener("input", () => { drawGutter(); schedule(); });
text.addEventListener("scroll", syncScroll);
$("play").addEventListener("click", play);
for (const id of ["terminal", "width", "switches"]) $(id).addEventListener("change", redraw);

const initial = JSON.parse(($("initial") || { textContent: "null" }).textContent);
if (initial && initial.error) {
  status(initial.error);
  drawGutter();
} else if (initial) {
  load(initial.source, initial.name, initial.listing);
} else {
  drawGutter();
  status("Type a source, or open a .pix or .nap file.");
}
