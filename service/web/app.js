// The remote page: the token comes from the address (#token=...) and is kept
// for this tab only; the amplifiers come from GET /api/v1/amps and the event
// stream, which names the amplifier in each event. One of them is shown in
// full (the one chosen in the list when the service holds several).
"use strict";

const tokenKey = "tzv-token";
if (location.hash.startsWith("#token=")) {
  sessionStorage.setItem(tokenKey, decodeURIComponent(location.hash.slice(7)));
  history.replaceState(null, "", location.pathname);
}
const token = sessionStorage.getItem(tokenKey) || "";
const $ = (id) => document.getElementById(id);
let online = false;
let dragging = {};
const amps = {};     // id -> its last "amp" event
let chosen = null;   // the amplifier shown in full
let groups = [];

function showMessage(text) {
  $("message").textContent = text;
  $("message").hidden = !text;
}

async function api(method, path, body) {
  const init = { method, headers: { Authorization: "Bearer " + token } };
  if (body !== undefined) init.body = body;
  const res = await fetch("/api/v1/" + path, init);
  if (res.status === 401) {
    showMessage("The token was not accepted. Open the address that tzvctl serve printed, with #token=... at its end.");
    throw new Error("401");
  }
  const data = await res.json().catch(() => ({}));
  if (!res.ok) {
    showMessage(data.error || ("The service answered " + res.status));
    throw new Error(String(res.status));
  }
  return data;
}

// A route of the chosen amplifier.
function ampPath(path) {
  return "amps/" + encodeURIComponent(chosen) + "/" + path;
}

function ampEntry(id) {
  const list = $("amp-list");
  let li = list.querySelector('li[data-amp="' + CSS.escape(id) + '"]');
  if (!li) {
    li = document.createElement("li");
    li.dataset.amp = id;
    li.innerHTML = '<span class="who"><b></b><small></small></span>' +
      '<span class="mini"><span class="bar"><div></div></span><span class="bar"><div></div></span></span>' +
      '<span class="status"></span>';
    li.addEventListener("click", () => choose(id));
    list.append(li);
  }
  return li;
}

function listAmp(a) {
  const li = ampEntry(a.id);
  li.querySelector("b").textContent = a.name || a.id;
  li.querySelector("small").textContent = (a.model || "-") + " \u00b7 " + a.id;
  const status = li.querySelector(".status");
  status.textContent = a.online ? "online" : "offline";
  status.className = "status " + (a.online ? "online" : "offline");
  li.classList.toggle("chosen", a.id === chosen);
}

function listMeters(m) {
  const li = ampEntry(m.amp);
  const bars = li.querySelectorAll(".mini .bar div");
  ["outA", "outB"].forEach((k, i) => {
    bars[i].style.width = (Math.max(0, Math.min(1, Number(m.meters[k]) || 0)) * 100).toFixed(1) + "%";
  });
}

function choose(id) {
  chosen = id;
  dragging = {};
  history.replaceState(null, "", location.pathname + "#amp=" + encodeURIComponent(id));
  for (const a of Object.values(amps)) listAmp(a);
  if (amps[id]) showAmp(amps[id]);
  loadNodes().catch(() => {});
}

function showGroups() {
  const box = $("group-list");
  box.textContent = "";
  for (const g of groups) {
    const details = document.createElement("details");
    details.className = "group";
    const summary = document.createElement("summary");
    summary.innerHTML = "<b></b> <small></small>";
    summary.querySelector("b").textContent = g.name;
    summary.querySelector("small").textContent = g.amps.map((m) => m.id || m.given).join(", ");
    const list = document.createElement("ol");
    list.className = "presets";
    const first = g.amps.map((m) => amps[m.id]).find((a) => a && a.online) || {};
    for (let n = 1; n <= 20; n++) {
      const li = document.createElement("li");
      const number = document.createElement("span");
      const name = document.createElement("span");
      const recall = document.createElement("button");
      number.textContent = n;
      name.textContent = first.presets ? first.presets[n - 1].name : "";
      recall.textContent = "Recall";
      recall.addEventListener("click", () => recallGroup(g.name, n, recall));
      li.append(number, name, recall);
      list.append(li);
    }
    details.append(summary, list);
    box.append(details);
  }
  $("groups").hidden = groups.length === 0;
}

async function recallGroup(name, n, button) {
  button.disabled = true;
  try {
    const r = await api("POST", "groups/" + encodeURIComponent(name) + "/preset/" + n + "/recall");
    const failed = Object.entries(r.amps).filter(([, v]) => v.status !== 200).map(([id, v]) => id + ": " + v.error);
    showMessage(failed.length ? "Not recalled on " + failed.join("; ") : "");
  } catch (e) {
  } finally {
    button.disabled = false;
  }
}

function showAmp(a) {
  online = a.online;
  $("name").textContent = a.name || "TZV remote";
  $("model").textContent = a.model || "no amplifier";
  $("status").textContent = a.online ? "online" : "offline";
  $("status").className = "status " + (a.online ? "online" : "offline");
  $("mode").textContent = a.mode || "-";
  const list = $("presets");
  while (list.children.length < a.presets.length) {
    const li = document.createElement("li");
    const number = document.createElement("span");
    const name = document.createElement("span");
    const recall = document.createElement("button");
    recall.textContent = "Recall";
    const n = list.children.length + 1;
    number.textContent = n;
    recall.dataset.preset = n;
    recall.addEventListener("click", () => recallPreset(n, recall));
    li.append(number, name, recall);
    list.append(li);
  }
  a.presets.forEach((p, i) => {
    const li = list.children[i];
    li.children[1].textContent = p.name;
    li.children[2].disabled = !a.online;
  });
  showMeters(a);
  for (const n of [1, 2]) $("trim" + n).disabled = !a.online;
}

function showMeters(m) {
  for (const k of ["inA", "inB", "outA", "outB"]) {
    const v = Math.max(0, Math.min(1, Number(m.meters[k]) || 0));
    $("m-" + k).style.width = (v * 100).toFixed(1) + "%";
  }
  for (const k of ["clipA", "clipB", "limitA", "limitB"]) $("l-" + k).classList.toggle("on", !!m.lamps[k]);
}

function gainText(v) {
  return (v >= 0 ? "+" : "") + v.toFixed(1) + " dB";
}

function showNode(address, line) {
  const m = /^\/channel\/([12])\/xover\/gain\s+\S+\s+(\S+)/.exec(line);
  if (!m) return;
  const n = m[1];
  const v = parseFloat(m[2]);
  if (dragging[n]) return;
  $("trim" + n).value = v;
  $("trim" + n + "v").textContent = gainText(v);
}

async function recallPreset(n, button) {
  button.disabled = true;
  try {
    await api("POST", ampPath("preset/" + n + "/recall"));
    showMessage("");
  } catch (e) {
  } finally {
    button.disabled = !online;
  }
}

// One trim value in flight per channel: a value set while one is on its
// way goes next, so the amplifier ends with the last one.
const sending = {};
const queuedTrim = {};

async function sendTrim(n, v) {
  if (sending[n]) {
    queuedTrim[n] = v;
    return;
  }
  sending[n] = true;
  const shown = chosen;
  try {
    const r = await api("PUT", ampPath("node/channel/" + n + "/xover/gain"), (v >= 0 ? "+" : "") + v.toFixed(1));
    showMessage("");
    if (queuedTrim[n] === undefined && shown === chosen) {
      dragging[n] = false;
      showNode(r.address, r.line);
    }
  } catch (e) {
    dragging[n] = false;
  } finally {
    sending[n] = false;
  }
  if (queuedTrim[n] !== undefined) {
    const next = queuedTrim[n];
    delete queuedTrim[n];
    sendTrim(n, next);
  }
}

function wireTrim(n) {
  const input = $("trim" + n);
  input.addEventListener("input", () => {
    dragging[n] = true;
    $("trim" + n + "v").textContent = gainText(parseFloat(input.value));
  });
  // Sent as the slider is let go.
  input.addEventListener("change", () => sendTrim(n, parseFloat(input.value)));
}

async function loadNodes() {
  if (chosen === null) return;
  for (const n of [1, 2]) {
    const r = await api("GET", ampPath("node/channel/" + n + "/xover/gain"));
    showNode(r.address, r.line);
  }
}

// The amplifiers and groups the service holds; the one to show is the one
// named in the address (#amp=ID), else the first.
async function loadAmps() {
  const list = await api("GET", "amps");
  groups = await api("GET", "groups");
  for (const a of list) amps[a.id] = a;
  const wanted = location.hash.startsWith("#amp=") ? decodeURIComponent(location.hash.slice(5)) : null;
  chosen = amps[wanted] ? wanted : amps[chosen] ? chosen : list.length ? list[0].id : null;
  $("overview").hidden = list.length < 2 && groups.length === 0;
  for (const a of list) listAmp(a);
  showGroups();
  if (chosen !== null) showAmp(amps[chosen]);
}

function handleEvent(name, data) {
  const d = JSON.parse(data);
  if (name === "amp") {
    const fresh = !amps[d.id];
    amps[d.id] = d;
    listAmp(d);
    if (fresh && Object.keys(amps).length > 1) $("overview").hidden = false;
    if (chosen === null) choose(d.id);
    else if (d.id === chosen) showAmp(d);
  } else if (name === "meter") {
    listMeters(d);
    if (d.amp === chosen) showMeters(d);
  } else if (name === "node" && d.amp === chosen) showNode(d.address, d.line);
}

// The event stream through fetch, which can carry the token in a header.
async function follow() {
  for (;;) {
    try {
      const res = await fetch("/api/v1/events", { headers: { Authorization: "Bearer " + token } });
      if (res.status === 401) {
        showMessage("The token was not accepted. Open the address that tzvctl serve printed, with #token=... at its end.");
        return;
      }
      if (res.ok) {
        showMessage("");
        await loadAmps();
        await loadNodes();
        const reader = res.body.getReader();
        const decoder = new TextDecoder();
        let buffer = "";
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffer += decoder.decode(value, { stream: true });
          let end;
          while ((end = buffer.indexOf("\n\n")) >= 0) {
            const block = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            let name = "message", data = "";
            for (const line of block.split("\n")) {
              if (line.startsWith("event: ")) name = line.slice(7);
              else if (line.startsWith("data: ")) data += line.slice(6);
            }
            if (data) handleEvent(name, data);
          }
        }
      }
    } catch (e) {
    }
    $("status").textContent = "reconnecting";
    $("status").className = "status offline";
    await new Promise((r) => setTimeout(r, 1000));
  }
}

wireTrim(1);
wireTrim(2);
if (!token) showMessage("No token: open the address that tzvctl serve printed, with #token=... at its end.");
else follow();
