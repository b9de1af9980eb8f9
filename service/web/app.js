// The remote page: the token comes from the address (#token=...) and is kept
// for this tab only; the state comes from GET /api/v1/amp and the event stream.
"use strict";

const tokenKey = "tzv-token";
if (location.hash.startsWith("#token=")) {
  sessionStorage.setItem(tokenKey, decodeURIComponent(location.hash.slice(7)));
  history.replaceState(null, "", location.pathname);
}
const token = sessionStorage.getItem(tokenKey) || "";
const $ = (id) => document.getElementById(id);
let online = false;
const dragging = {};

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
    await api("POST", "preset/" + n + "/recall");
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
  try {
    const r = await api("PUT", "node/channel/" + n + "/xover/gain", (v >= 0 ? "+" : "") + v.toFixed(1));
    showMessage("");
    if (queuedTrim[n] === undefined) {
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
  for (const n of [1, 2]) {
    const r = await api("GET", "node/channel/" + n + "/xover/gain");
    showNode(r.address, r.line);
  }
}

function handleEvent(name, data) {
  const d = JSON.parse(data);
  if (name === "amp") showAmp(d);
  else if (name === "meter") showMeters(d);
  else if (name === "node") showNode(d.address, d.line);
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
