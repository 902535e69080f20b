#include "host/gtk/gtk_host_script.hpp"

#include <nlohmann/json.hpp>

namespace kelvaran::host {
namespace {

// Invoke answers arrive as {ok, value} or {ok: false, error}, so that a command's rejection
// value reaches the page unchanged, whatever JSON it is.
constexpr const char* kScript = R"JS((() => {
  'use strict';
  if (window.top !== window || location.protocol !== '__SCHEME__:' || location.host !== '__HOST__') {
    return;
  }
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.__INVOKE__ || !handlers.__DRAG__) return;
  // Taken now, before any script of the page can replace them.
  const invokeHandler = handlers.__INVOKE__;
  const dragHandler = handlers.__DRAG__;
  const postInvoke = invokeHandler.postMessage.bind(invokeHandler);
  const postDrag = dragHandler.postMessage.bind(dragHandler);
  const parse = JSON.parse;
  const label = __LABEL__;

  async function invoke(cmd, args) {
    let answer;
    try {
      answer = await postInvoke({ cmd: String(cmd), args: args ?? {} });
    } catch (error) {
      throw (error && error.message) ? error.message : String(error);
    }
    if (answer && answer.ok) return answer.value;
    throw answer ? answer.error : 'the host gave no answer';
  }

  const listeners = new Map();
  let nextId = 1;
  function deliver(text) {
    const message = parse(text);
    for (const listener of Array.from(listeners.values())) {
      if (listener.event !== message.event) continue;
      if (listener.target && listener.target !== message.target) continue;
      try {
        listener.handler({ event: message.event, id: listener.id, payload: message.payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  function listen(event, handler, options) {
    const id = nextId++;
    listeners.set(id, { id, event: String(event), handler, target: options && options.target });
    return Promise.resolve(() => { listeners.delete(id); });
  }

  // A drag region is an element that itself carries the attribute, or one that the style sheets
  // mark with --kelvaran-drag-region: drag (inherited; "no-drag" excludes a part of it).
  function inDragRegion(element) {
    if (element.hasAttribute('__ATTRIBUTE__')) return true;
    if (element.closest('button, input, select, textarea, a[href], [contenteditable]')) return false;
    const style = getComputedStyle(element);
    const marked = style.getPropertyValue('--kelvaran-drag-region').trim() ||
      style.getPropertyValue('-webkit-app-region').trim() || style.getPropertyValue('app-region').trim();
    return marked === 'drag';
  }
  document.addEventListener('mousedown', (event) => {
    // A single left press drags; a double click asks for nothing (no maximise toggle is granted).
    if (event.button !== 0 || event.detail !== 1 || !(event.target instanceof Element)) return;
    if (inDragRegion(event.target)) postDrag('start');
  }, true);

  Object.defineProperty(window, '__DELIVER__', {
    value: deliver, writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, '__KELVARAN_HOST__', {
    value: Object.freeze({
      label,
      core: Object.freeze({ invoke }),
      event: Object.freeze({ listen }),
    }),
    writable: false,
    configurable: false,
  });
})();
)JS";

void replace_all(std::string& text, const std::string& marker, const std::string& value) {
    for (auto at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
}

}  // namespace

std::string gtk_host_script(const std::string& label) {
    std::string script = kScript;
    replace_all(script, "__SCHEME__", kAssetScheme);
    replace_all(script, "__HOST__", kAssetHost);
    replace_all(script, "__INVOKE__", kInvokeHandler);
    replace_all(script, "__DRAG__", kDragHandler);
    replace_all(script, "__DELIVER__", kDeliverFunction);
    replace_all(script, "__ATTRIBUTE__", kDragRegionAttribute);
    replace_all(script, "__LABEL__", nlohmann::json(label).dump());
    return script;
}

}  // namespace kelvaran::host
