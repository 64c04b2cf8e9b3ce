#pragma once
// A GDAL configuration option set for the current thread only, put back as it was when the
// scope ends. Requests run on several threads at once, so nothing is set process-wide.

#include <optional>
#include <string>

class ThreadConfigOption {
  public:
    ThreadConfigOption(const char* name, const char* value);
    ~ThreadConfigOption();
    ThreadConfigOption(const ThreadConfigOption&) = delete;
    ThreadConfigOption& operator=(const ThreadConfigOption&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_previous;
};
