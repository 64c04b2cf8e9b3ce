#pragma once
// Where written markup goes: a response stream or a text being built.

#include <string>
#include <string_view>

class ByteSink {
  public:
    virtual void Append(std::string_view bytes) = 0;

  protected:
    ~ByteSink() = default;
};

// Collects the bytes in a std::string (fragments that are written into a document later).
class StringSink final : public ByteSink {
  public:
    explicit StringSink(std::string& target) : m_target(target) {}
    void Append(std::string_view bytes) override { m_target.append(bytes); }

  private:
    std::string& m_target;
};
