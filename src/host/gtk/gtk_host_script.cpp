/*
 * Builds the document-start script for one window by filling the transport's placeholder markers
 * from the shared constants and the window label, then appending each application page script in
 * order. The transport sets itself up only in the top frame of a page served from the host's own
 * scheme and host, and only when the invoke handler exists. It captures postMessage and JSON.parse
 * at once, turns {ok, value} answers into resolve or reject, and passes each delivered event to
 * every subscriber.
 */
#include "host/gtk/gtk_host_script.hpp"

#include <nlohmann/json.hpp>

namespace kelvaran::host {
namespace {

// The host's transport (window.__KELVARAN_IPC__), which the application's page scripts that
// follow turn into the global object. Invoke answers arrive as {ok, value} or {ok: false, error},
// so that a command's rejection value reaches the page unchanged, whatever JSON it is.
constexpr const char* kTransport = R"JS((() => {
  'use strict';
  if (window.top !== window || location.protocol !== '__SCHEME__:' || location.host !== '__HOST__') {
    return;
  }
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.__INVOKE__) return;
  // Taken now, before any script of the page can replace them.
  const invokeHandler = handlers.__INVOKE__;
  const postInvoke = invokeHandler.postMessage.bind(invokeHandler);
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

  const subscribers = [];
  function deliver(text) {
    const message = parse(text);
    for (const subscriber of subscribers.slice()) {
      try {
        subscriber(message.event, message.payload, message.target);
      } catch (error) {
        console.error(error);
      }
    }
  }

  // Title-bar regions that the style sheets mark with --kelvaran-drag-region: drag (inherited;
  // "no-drag" excludes a part) move the window too. Elements with the drag-region attribute are
  // handled by the global object itself.
  function inStyledDragRegion(element) {
    if (element.hasAttribute('__ATTRIBUTE__')) return false;
    if (element.closest('button, input, select, textarea, a[href], [contenteditable]')) return false;
    const style = getComputedStyle(element);
    const marked = style.getPropertyValue('--kelvaran-drag-region').trim() ||
      style.getPropertyValue('-webkit-app-region').trim() || style.getPropertyValue('app-region').trim();
    return marked === 'drag';
  }
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.detail !== 1 || !(event.target instanceof Element)) return;
    if (inStyledDragRegion(event.target)) {
      invoke('plugin:window|start_dragging', {}).catch(() => {});
    }
  }, true);

  Object.defineProperty(window, '__DELIVER__', {
    value: deliver, writable: false, configurable: false, enumerable: false,
  });
  window.__KELVARAN_IPC__ = Object.freeze({
    label,
    invoke,
    subscribe(callback) { if (typeof callback === 'function') subscribers.push(callback); },
  });
})();
)JS";

// Replaces every occurrence of marker and resumes the search just past the inserted value, so text
// inside a value is never scanned again; replacing "__HOST__" with "app" in "a__HOST__b" resumes
// at index 4, after "app".
void replace_all(std::string& text, const std::string& marker, const std::string& value) {
    for (auto at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
}

}  // namespace

std::string gtk_host_script(const std::string& label,
                            const std::vector<std::string>& page_scripts) {
    std::string script = kTransport;
    replace_all(script, "__SCHEME__", kAssetScheme);
    replace_all(script, "__HOST__", kAssetHost);
    replace_all(script, "__INVOKE__", kInvokeHandler);
    replace_all(script, "__DELIVER__", kDeliverFunction);
    replace_all(script, "__ATTRIBUTE__", kDragRegionAttribute);
    // The label goes in as a JSON string literal with its quotes, so main becomes "main" and any
    // quote or backslash stays inside the string; it is replaced last, so marker-like text in a
    // label is left as it is.
    replace_all(script, "__LABEL__", nlohmann::json(label).dump());
    // Page scripts are appended after the markers are filled, so their text is never altered, and
    // they run after the transport has defined window.__KELVARAN_IPC__.
    for (const auto& page_script : page_scripts) {
        script += "\n";
        script += page_script;
    }
    return script;
}

}  // namespace kelvaran::host
