/*
 * Builds the JavaScript served at the host script path: a fixed transport with the page map
 * spliced in, then the application's page scripts.
 */
#include "host/browser/host_script.hpp"

#include <nlohmann/json.hpp>

namespace kelvaran::host {
namespace {

// A 64-hex secret in the fragment is saved to sessionStorage and removed with replaceState, so
// later loads without it still authorise. The label comes from the path with trailing slashes cut:
// "/auth/" tries "/auth", then "/auth.html", else "auth". The stream splits frames on blank lines,
// joins their data: lines and parses them as JSON. It reconnects one second after any ending
// except a 403.
constexpr const char* kTransport = R"JS((() => {
  'use strict';
  const SECRET_KEY = 'kelvaran_host_secret';
  const PAGES = __PAGES__;
  const found = /(?:^#|&)secret=([0-9a-f]{64})(?:&|$)/.exec(location.hash);
  if (found) {
    try { sessionStorage.setItem(SECRET_KEY, found[1]); } catch (_) { /* storage refused */ }
    history.replaceState(history.state, '', location.pathname + location.search);
  }
  let secret = found ? found[1] : '';
  if (!secret) {
    try { secret = sessionStorage.getItem(SECRET_KEY) || ''; } catch (_) { secret = ''; }
  }
  const path = location.pathname.replace(/\/+$/, '');
  const label = PAGES[path] || PAGES[path + '.html'] || 'auth';
  const authorization = 'Bearer ' + secret;

  async function invoke(cmd, args) {
    const response = await fetch('/__host/invoke', {
      method: 'POST',
      headers: { 'Authorization': authorization, 'Content-Type': 'application/json' },
      body: JSON.stringify({ window: label, cmd: String(cmd), args: args ?? {} }),
    });
    if (!response.ok) {
      throw 'host refused the call (HTTP ' + response.status + ')';
    }
    const answer = await response.json();
    if (answer.ok) return answer.value;
    throw answer.error;
  }

  const subscribers = [];
  function deliver(message) {
    for (const subscriber of subscribers.slice()) {
      try {
        subscriber(message.event, message.payload, message.target);
      } catch (error) {
        console.error(error);
      }
    }
  }

  async function stream() {
    for (;;) {
      let status = 0;
      try {
        const response = await fetch('/__host/events?window=' + encodeURIComponent(label), {
          headers: { 'Authorization': authorization }, cache: 'no-store',
        });
        status = response.status;
        if (response.ok && response.body) {
          const reader = response.body.getReader();
          const decoder = new TextDecoder();
          let buffer = '';
          for (;;) {
            const { value, done } = await reader.read();
            if (done) break;
            buffer += decoder.decode(value, { stream: true });
            let cut;
            while ((cut = buffer.indexOf('\n\n')) >= 0) {
              const block = buffer.slice(0, cut);
              buffer = buffer.slice(cut + 2);
              const data = block.split('\n').filter((line) => line.startsWith('data:'))
                .map((line) => line.slice(5).trimStart()).join('\n');
              if (data) {
                try { deliver(JSON.parse(data)); } catch (error) { console.error(error); }
              }
            }
          }
        }
      } catch (_) { /* the host went away or the stream broke: try again */ }
      if (status === 403) return;  // wrong secret: retrying cannot help
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }

  window.__KELVARAN_IPC__ = Object.freeze({
    label,
    invoke,
    subscribe(callback) { if (typeof callback === 'function') subscribers.push(callback); },
  });
  stream();
})();
)JS";

}  // namespace

std::string browser_host_script(const std::map<std::string, std::string>& pages,
                                const std::vector<std::string>& page_scripts) {
    // Only the first "__PAGES__" is replaced. The map becomes a JSON object with sorted keys, for
    // example {"/auth.html":"auth"}.
    std::string script = kTransport;
    const std::string marker = "__PAGES__";
    script.replace(script.find(marker), marker.size(), nlohmann::json(pages).dump());
    // Page scripts follow in the given order, each after a newline, so they run after
    // window.__KELVARAN_IPC__ exists.
    for (const auto& page_script : page_scripts) {
        script += "\n";
        script += page_script;
    }
    return script;
}

}  // namespace kelvaran::host
