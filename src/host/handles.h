#pragma once
// Handles: small values that name a label. The native object is looked up at each use, so a handle
// outlives nothing and a missing window or view is an error of the one operation that meets it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/json.h"
#include "base/paths.h"
#include "base/result.h"
#include "base/url.h"

namespace host {

using base::Error;
using base::Json;
using base::Path;
using base::Result;
using base::Status;
using base::Url;

class Backend;  // one implementation per platform (gtk/, fake/); see host/backend.h

class App {
 public:
  explicit App(std::shared_ptr<Backend> b) : backend_(std::move(b)) {}
  Backend& backend() const { return *backend_; }
  const std::shared_ptr<Backend>& backend_ptr() const { return backend_; }

 private:
  std::shared_ptr<Backend> backend_;
};

class Window {
 public:
  Window(App app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
  const App& app() const { return app_; }
  const std::string& label() const { return label_; }

 private:
  App app_;
  std::string label_;
};

class View {
 public:
  View(App app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
  const App& app() const { return app_; }
  const std::string& label() const { return label_; }

 private:
  App app_;
  std::string label_;
};

struct LogicalPosition {
  double x = 0, y = 0;
};
struct LogicalSize {
  double width = 0, height = 0;
};
struct PhysicalSize {
  uint32_t width = 0, height = 0;
};

}  // namespace host
