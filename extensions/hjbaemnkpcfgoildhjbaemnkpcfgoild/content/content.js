"use strict";

// Runs in the page's isolated world. On the analyse message it counts and marks the page's
// questions, answer fields and forms, shows the result as the display mode allows, and keeps
// the result in the extension's storage for the popup.
(() => {
  const ANALYZE_MESSAGE = "TORVEL_AI_RUN_HOTKEY";
  const MODES = ["normal", "sneaky", "invisible"];
  const RESULT_KEY = "lastAnalysis";

  const PREFIX = "obrinthal-analysis";
  const QUESTION_CLASS = PREFIX + "-question";
  const INPUT_CLASS = PREFIX + "-input";
  const FORM_CLASS = PREFIX + "-form";
  const STYLE_ID = PREFIX + "-style";
  const OVERLAY_ID = PREFIX + "-overlay";

  // Elements whose own text can be a question.
  const TEXT_ELEMENTS = "p, li, h1, h2, h3, h4, h5, h6, label, legend, dt, dd, td, th, caption, figcaption, blockquote, span, div, strong, b, em";
  const ANSWER_FIELDS = 'input:not([type="hidden"]):not([type="submit"]):not([type="button"]):not([type="reset"]):not([type="image"]), textarea, select';

  // The result of the last analysis of this page, kept so a mode change can redraw it.
  let lastResult = null;

  function localStore() {
    return chrome.storage && chrome.storage.local ? chrome.storage.local : null;
  }

  function knownMode(value) {
    return MODES.includes(value) ? value : "normal";
  }

  function readMode() {
    const store = localStore();
    if (!store) {
      return Promise.resolve("normal");
    }
    return store.get({ visibilityMode: "normal" }).then(
      (items) => knownMode(items && items.visibilityMode),
      () => "normal"
    );
  }

  function isVisible(element) {
    return element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
  }

  // The innermost visible elements whose text ends with a question mark.
  function findQuestions(scope) {
    const found = [];
    for (const element of scope.querySelectorAll(TEXT_ELEMENTS)) {
      if (element.textContent.trim().endsWith("?") && isVisible(element)) {
        found.push(element);
      }
    }
    const innermost = new Set(found);
    for (const element of found) {
      for (let parent = element.parentElement; parent; parent = parent.parentElement) {
        innermost.delete(parent);
      }
    }
    return found.filter((element) => innermost.has(element));
  }

  function findAnswerFields(scope) {
    return Array.from(scope.querySelectorAll(ANSWER_FIELDS)).filter(isVisible);
  }

  function findForms(scope) {
    return Array.from(scope.querySelectorAll("form"));
  }

  function clearMarks() {
    for (const name of [QUESTION_CLASS, INPUT_CLASS, FORM_CLASS]) {
      for (const element of Array.from(document.getElementsByClassName(name))) {
        element.classList.remove(name);
      }
    }
  }

  function mark(elements, className) {
    for (const element of elements) {
      element.classList.add(className);
    }
  }

  // How the marks look in each mode; the phantom mode shows nothing on the page.
  function markRules(mode) {
    if (mode === "invisible") {
      return "";
    }
    if (mode === "sneaky") {
      return "." + QUESTION_CLASS + " { outline: 1px dotted rgba(31, 184, 119, .7) !important; outline-offset: 2px !important; }";
    }
    return [
      "." + QUESTION_CLASS + " { outline: 2px solid #1fb877 !important; outline-offset: 2px !important; }",
      "." + INPUT_CLASS + " { outline: 2px dashed #3b82f6 !important; outline-offset: 1px !important; }",
      "." + FORM_CLASS + " { outline: 1px solid rgba(224, 161, 0, .8) !important; outline-offset: 4px !important; }",
    ].join("\n");
  }

  function applyMarkRules(mode) {
    let style = document.getElementById(STYLE_ID);
    if (!style) {
      style = document.createElement("style");
      style.id = STYLE_ID;
      (document.head || document.documentElement).append(style);
    }
    style.textContent = markRules(mode);
  }

  const OVERLAY_STYLE = [
    ":host { all: initial; position: fixed; right: 16px; bottom: 16px; z-index: 2147483647; }",
    ".panel, .badge { font: 13px/1.35 system-ui, sans-serif; color: #f2f2f2; background: #1b1b1b;",
    "  border: 1px solid #414141; box-shadow: 0 4px 18px rgba(0, 0, 0, .35); }",
    ".panel { width: 220px; padding: 10px 12px 12px; border-radius: 10px; }",
    ".head { display: flex; align-items: center; justify-content: space-between; margin-bottom: 6px; font-weight: 600; }",
    ".close { border: 0; background: none; color: #b0b0b0; font: inherit; font-size: 16px; cursor: pointer; padding: 0 4px; }",
    ".line { display: flex; justify-content: space-between; padding: 2px 0; }",
    ".count { font-weight: 600; color: #29d58b; }",
    ".badge { min-width: 26px; height: 26px; padding: 0 8px; border-radius: 13px; display: grid; place-items: center;",
    "  font-weight: 600; color: #29d58b; cursor: pointer; opacity: .85; }",
  ].join("\n");

  function plural(count, one, many) {
    return count + " " + (count === 1 ? one : many);
  }

  function summary(result) {
    return [
      plural(result.questions, "question", "questions"),
      plural(result.inputs, "answer field", "answer fields"),
      plural(result.forms, "form", "forms"),
    ].join(" · ");
  }

  function removeOverlay() {
    const overlay = document.getElementById(OVERLAY_ID);
    if (overlay) {
      overlay.remove();
    }
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    node.className = className;
    if (text !== undefined) {
      node.textContent = text;
    }
    return node;
  }

  function panelContent(result) {
    const panel = element("div", "panel");
    const head = element("div", "head", "Obrinthal");
    const close = element("button", "close", "×");
    close.type = "button";
    close.title = "Close";
    close.addEventListener("click", removeOverlay);
    head.append(close);
    panel.append(head);
    for (const [label, count] of [["Questions", result.questions], ["Answer fields", result.inputs], ["Forms", result.forms]]) {
      const line = element("div", "line");
      line.append(element("span", "label", label), element("span", "count", String(count)));
      panel.append(line);
    }
    return panel;
  }

  function badgeContent(result) {
    const badge = element("div", "badge", String(result.questions));
    badge.title = summary(result);
    badge.addEventListener("click", removeOverlay);
    return badge;
  }

  // Normal: the full panel. Sneaky: a small badge with the question count. Invisible: nothing.
  function showOverlay(result, mode) {
    removeOverlay();
    if (mode === "invisible") {
      return;
    }
    const overlay = document.createElement("div");
    overlay.id = OVERLAY_ID;
    const shadow = overlay.attachShadow({ mode: "open" });
    const style = document.createElement("style");
    style.textContent = OVERLAY_STYLE;
    shadow.append(style, mode === "sneaky" ? badgeContent(result) : panelContent(result));
    document.documentElement.append(overlay);
  }

  function render(result, mode) {
    applyMarkRules(mode);
    showOverlay(result, mode);
  }

  function storeResult(result) {
    const store = localStore();
    if (store) {
      store.set({ [RESULT_KEY]: result }).catch((error) => {
        console.warn("Obrinthal: the analysis could not be stored", error);
      });
    }
  }

  async function analyze() {
    const mode = await readMode();
    const scope = document.body || document.documentElement;
    const questions = findQuestions(scope);
    const fields = findAnswerFields(scope);
    const forms = findForms(scope);

    clearMarks();
    mark(questions, QUESTION_CLASS);
    mark(fields, INPUT_CLASS);
    mark(forms, FORM_CLASS);

    const result = {
      url: location.href,
      title: document.title,
      questions: questions.length,
      inputs: fields.length,
      forms: forms.length,
      at: Date.now(),
    };
    lastResult = result;
    render(result, mode);
    storeResult(result);
  }

  chrome.runtime.onMessage.addListener((message) => {
    if (message && message.type === ANALYZE_MESSAGE) {
      analyze().catch((error) => console.warn("Obrinthal: analysis failed", error));
    }
  });

  if (chrome.storage && chrome.storage.onChanged) {
    chrome.storage.onChanged.addListener((changes, area) => {
      if (area === "local" && changes.visibilityMode && lastResult) {
        render(lastResult, knownMode(changes.visibilityMode.newValue));
      }
    });
  }
})();
