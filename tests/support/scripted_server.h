// An HTTPS server on a free loopback port that answers POST /sincertificados with whatever the
// test scripts, records what it received, and can hold its answer back to simulate a stall.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

class ScriptedServer {
 public:
  ScriptedServer(const std::string& certFile, const std::string& keyFile)
      : server_(certFile.c_str(), keyFile.c_str()) {
    // A content reader keeps the library from parsing (and capping) form bodies itself.
    server_.Post("/sincertificados", [this](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& reader) {
      std::string body;
      reader([&body](const char* data, size_t n) {
        body.append(data, n);
        return true;
      });
      std::unique_lock lock(mutex_);
      ++hits_;
      lastBody_ = std::move(body);
      lastHeaders_ = req.headers;
      if (stall_) released_.wait_for(lock, std::chrono::seconds(120), [this] { return !stall_; });
      res.status = status_;
      if (!location_.empty()) res.set_header("Location", location_);
      res.set_content(answer_, "text/plain");
    });
    server_.Post("/elsewhere", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++elsewhereHits_;
      res.set_content("00 REDIRIGIDO", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("scripted server cannot listen");
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      ended_ = true;
    });
    // stop() is a no-op until the accept loop runs; a quick test must not outrun it.
    while (!server_.is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~ScriptedServer() {
    {
      std::lock_guard lock(mutex_);
      stall_ = false;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/sincertificados"; }

  void Answer(std::string body, int status = 200, std::string location = {}) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(body);
    status_ = status;
    location_ = std::move(location);
  }
  void Stall() {
    std::lock_guard lock(mutex_);
    stall_ = true;
  }
  // Lets a stalled answer go.
  void Release() {
    {
      std::lock_guard lock(mutex_);
      stall_ = false;
    }
    released_.notify_all();
  }

  int hits() {
    std::lock_guard lock(mutex_);
    return hits_;
  }
  int elsewhereHits() {
    std::lock_guard lock(mutex_);
    return elsewhereHits_;
  }
  std::string lastBody() {
    std::lock_guard lock(mutex_);
    return lastBody_;
  }
  std::string header(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto it = lastHeaders_.find(name);
    return it == lastHeaders_.end() ? std::string("<absent>") : it->second;
  }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> ended_ = false;
  std::mutex mutex_;
  std::condition_variable released_;
  std::string answer_ = "00";
  int status_ = 200;
  std::string location_;
  bool stall_ = false;
  int hits_ = 0;
  int elsewhereHits_ = 0;
  std::string lastBody_;
  httplib::Headers lastHeaders_;
};
