// A cursor over a fuzzer's input: fixed-size pieces taken in order, zeros once the input runs out.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace df::fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Exactly n bytes: what is left of the input, padded with zeros.
  std::vector<std::uint8_t> Take(std::size_t n) {
    std::vector<std::uint8_t> v(n, 0);
    const std::size_t k = std::min(n, size_ - pos_);
    std::copy_n(data_ + pos_, k, v.begin());
    pos_ += k;
    return v;
  }
  // At most n bytes, as many as are left.
  std::vector<std::uint8_t> TakeUpTo(std::size_t n) {
    const std::size_t k = std::min(n, size_ - pos_);
    std::vector<std::uint8_t> v(data_ + pos_, data_ + pos_ + k);
    pos_ += k;
    return v;
  }
  std::vector<std::uint8_t> Rest() { return TakeUpTo(size_ - pos_); }
  std::size_t Left() const { return size_ - pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace df::fuzz
