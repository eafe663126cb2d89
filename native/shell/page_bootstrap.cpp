/*
 * Builds the script that gives the page window.lumeno, with a promise-returning function for each
 * method name and a way to subscribe to events. The C++ side fills two placeholders with JSON; the
 * rest runs in the page. There a call gets a numeric id, is kept in pending and goes to the
 * bridge, whose finished signal settles the promise under that id. Preloaded answers resolve in
 * the page without using the bridge.
 */
#include "shell/page_bootstrap.h"

#include "common/json.h"

namespace lumeno {

namespace {

// Calls made before the channel is up wait in queue. connect() retries every 5 ms until the
// transport exists, then hooks up both signals before it drains the queue in order, so no answer
// arrives unheard. finished() removes the entry first, so a repeated id is ignored, and turns a
// null result into undefined. A listener's exception is rethrown from a timer, so the remaining
// listeners still run.
const char* const kBootstrap = R"JS(
(function () {
  'use strict';
  if (window.lumeno) return;
  var names = __LUMENO_METHODS__;
  var preloaded = __LUMENO_PRELOADED__;
  var pending = new Map();
  var listeners = new Map();
  var queue = [];
  var bridge = null;
  var seq = 0;

  function send(id, method, argsJson) {
    bridge.call(id, method, argsJson);
  }

  function call(method, args) {
    return new Promise(function (resolve, reject) {
      var argsJson;
      try {
        argsJson = JSON.stringify(args);
      } catch (e) {
        reject(e);
        return;
      }
      var id = String(++seq);
      pending.set(id, { resolve: resolve, reject: reject });
      if (bridge) send(id, method, argsJson);
      else queue.push([id, method, argsJson]);
    });
  }

  function finished(id, ok, payload) {
    var entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (!ok) {
      entry.reject(new Error(payload));
      return;
    }
    var value;
    try {
      value = JSON.parse(payload);
    } catch (e) {
      entry.reject(e);
      return;
    }
    entry.resolve(value === null ? undefined : value);
  }

  function dispatch(name, payload) {
    var set = listeners.get(name);
    if (!set) return;
    var data;
    try {
      data = JSON.parse(payload);
    } catch (e) {
      return;
    }
    Array.from(set).forEach(function (entry) {
      try {
        entry.callback(data);
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }

  function EventsOn(name, callback) {
    var set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
    }
    var entry = { callback: callback };
    set.add(entry);
    return function () {
      set.delete(entry);
    };
  }

  var App = {};
  names.forEach(function (name) {
    if (Object.prototype.hasOwnProperty.call(preloaded, name)) {
      // Each caller gets its own copy, as from a real call.
      var text = JSON.stringify(preloaded[name]);
      App[name] = function () {
        return Promise.resolve(JSON.parse(text));
      };
      return;
    }
    App[name] = function () {
      return call(name, Array.prototype.slice.call(arguments));
    };
  });
  Object.defineProperty(window, 'lumeno', {
    value: Object.freeze({ App: Object.freeze(App), EventsOn: EventsOn }),
    writable: false,
    configurable: false,
  });

  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var b = channel.objects.lumenoBridge;
      b.finished.connect(finished);
      b.event.connect(dispatch);
      bridge = b;
      queue.splice(0).forEach(function (q) {
        send(q[0], q[1], q[2]);
      });
    });
  }
  connect();
})();
)JS";

}  // namespace

std::string pageBootstrapScript(const std::vector<std::string>& methodNames,
                                const Json& preloaded) {
  std::string script = kBootstrap;
  const auto fill = [&script](const std::string& marker, const std::string& value) {
    // Only the first occurrence is replaced, and the marker must be present: with npos from
    // find(), replace() throws.
    script.replace(script.find(marker), marker.size(), value);
  };
  fill("__LUMENO_METHODS__", Json(methodNames).dump());
  // Only answers of bound methods; a name the table lacks must stay absent in the page.
  Json answers = Json::object();
  for (const auto& name : methodNames) {
    if (preloaded.is_object() && preloaded.contains(name)) answers[name] = preloaded.at(name);
  }
  fill("__LUMENO_PRELOADED__", answers.dump(-1, ' ', true, Json::error_handler_t::replace));
  return script;
}

}  // namespace lumeno
