#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace lumeno {

// The object the page reaches through the web channel. Calls arrive on the Qt thread; the
// shell hands each to the dispatcher and answers through `finished`.
class PageBridge : public QObject {
  Q_OBJECT

 public:
  using CallHandler =
      std::function<void(const QString& id, const QString& method, const QString& argsJson)>;

  explicit PageBridge(CallHandler handler, QObject* parent = nullptr)
      : QObject(parent), handler_(std::move(handler)) {}

  Q_INVOKABLE void call(const QString& id, const QString& method, const QString& argsJson) {
    handler_(id, method, argsJson);
  }

 signals:
  void finished(const QString& id, bool ok, const QString& payload);
  void event(const QString& name, const QString& payloadJson);

 private:
  CallHandler handler_;
};

}  // namespace lumeno
