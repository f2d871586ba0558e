"use strict";

const MODES = ["normal", "sneaky", "invisible"];
const MODE_HINTS = {
  normal: "Results panel and outlines on the page.",
  sneaky: "Only a small badge on the page.",
  invisible: "Nothing on the page; results show here only.",
};
const RESULT_KEY = "lastAnalysis";
const ANALYZE_MESSAGE = "TORVEL_AI_RUN_HOTKEY";
const SHORTCUT_SETTINGS = "chrome://extensions/shortcuts";
const COMMAND_LABELS = { _execute_action: "Open Obrinthal" };

const modeButtons = Array.from(document.querySelectorAll("#visibilityModes button[data-mode]"));
const modeHint = document.getElementById("modeHint");
const analysisStatus = document.getElementById("analysisStatus");
const lastResult = document.getElementById("lastResult");
const shortcutList = document.getElementById("shortcutList");

function knownMode(value) {
  return MODES.includes(value) ? value : "normal";
}

function showMode(mode) {
  for (const button of modeButtons) {
    button.setAttribute("aria-pressed", button.dataset.mode === mode ? "true" : "false");
  }
  modeHint.textContent = MODE_HINTS[mode];
}

function pickMode(mode) {
  showMode(mode);
  chrome.storage.local.set({ visibilityMode: mode }).catch((error) => {
    console.warn("Obrinthal: the display mode could not be stored", error);
  });
}

async function loadMode() {
  const items = await chrome.storage.local.get({ visibilityMode: "normal" });
  showMode(knownMode(items.visibilityMode));
}

function showResult(result) {
  if (!result || typeof result !== "object") {
    lastResult.hidden = true;
    return;
  }
  document.getElementById("resultQuestions").textContent = String(result.questions);
  document.getElementById("resultInputs").textContent = String(result.inputs);
  document.getElementById("resultForms").textContent = String(result.forms);
  let where = "";
  try {
    where = new URL(result.url).host;
  } catch (error) {
    where = "";
  }
  const when = new Date(result.at).toLocaleTimeString();
  document.getElementById("resultSource").textContent = where ? "Last analysis: " + where + ", " + when : "Last analysis: " + when;
  lastResult.hidden = false;
}

async function loadResult() {
  const items = await chrome.storage.local.get(RESULT_KEY);
  showResult(items[RESULT_KEY]);
}

function shortcutRow(command) {
  const row = document.createElement("li");
  const label = document.createElement("span");
  label.textContent = command.description || COMMAND_LABELS[command.name] || command.name;
  const keys = document.createElement("kbd");
  keys.textContent = command.shortcut || "Not set";
  keys.classList.toggle("unset", !command.shortcut);
  row.append(label, keys);
  return row;
}

async function renderShortcuts() {
  let commands = [];
  try {
    commands = await chrome.commands.getAll();
  } catch (error) {
    console.warn("Obrinthal: shortcuts unavailable", error);
  }
  shortcutList.replaceChildren(...(commands || []).map(shortcutRow));
}

// Runs inside the analysed page, in the extension's isolated world: the content script there
// answers this message.
function sendAnalyzeMessage(type) {
  chrome.runtime.sendMessage({ type });
}

async function analyzePage() {
  analysisStatus.textContent = "Analyzing…";
  const tabs = await chrome.tabs.query({});
  const tab = (tabs || []).find((candidate) => /^https?:/i.test(candidate.url || ""));
  if (!tab) {
    analysisStatus.textContent = "Open a web page first.";
    return;
  }
  try {
    await chrome.scripting.executeScript({ target: { tabId: tab.id }, func: sendAnalyzeMessage, args: [ANALYZE_MESSAGE] });
    analysisStatus.textContent = "";
  } catch (error) {
    console.warn("Obrinthal: the page could not be analyzed", error);
    analysisStatus.textContent = "This page could not be analyzed.";
  }
}

function openShortcutSettings(event) {
  event.preventDefault();
  chrome.tabs.create({ url: SHORTCUT_SETTINGS }).catch((error) => {
    console.warn("Obrinthal: shortcut settings unavailable", error);
  });
}

function init() {
  for (const button of modeButtons) {
    button.addEventListener("click", () => pickMode(button.dataset.mode));
  }
  document.getElementById("analyze").addEventListener("click", () => {
    analyzePage().catch((error) => {
      console.warn("Obrinthal: the page could not be analyzed", error);
      analysisStatus.textContent = "This page could not be analyzed.";
    });
  });
  document.getElementById("editShortcuts").addEventListener("click", openShortcutSettings);

  chrome.storage.onChanged.addListener((changes, area) => {
    if (area !== "local") {
      return;
    }
    if (changes.visibilityMode) {
      showMode(knownMode(changes.visibilityMode.newValue));
    }
    if (changes[RESULT_KEY]) {
      showResult(changes[RESULT_KEY].newValue);
    }
  });
  // Shortcut keys may have changed while the popup was in the background.
  window.addEventListener("focus", renderShortcuts);

  loadMode().catch(() => showMode("normal"));
  loadResult().catch(() => showResult(null));
  renderShortcuts();
}

// After DOMContentLoaded, so any stand-in for the browser's APIs is in place first.
document.addEventListener("DOMContentLoaded", init);
