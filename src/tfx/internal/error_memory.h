#pragma once
// A converter's error memory (flags bit 0): a fixed number of signed bytes per
// cell of the canvas it converts into, zeroed when it first meets a canvas of
// that size. Arrays start zeroed without being written: calloc hands out
// fresh pages that the system zeroes on first use.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "tfx/types.h"

namespace tfx_detail {

class ErrorMemory {
public:
    explicit ErrorMemory(int perCell) : perCell_(perCell) {}

    // The bytes of cell (column, row) of `canvas` (cell by cell, row by row,
    // columns a row), sized to the canvas first.
    std::int8_t* prepare(const TFX_Canvas& canvas) {
        if (!bytes_ || canvas.columns != columns_ || canvas.rows != rows_) {
            const std::size_t count =
                static_cast<std::size_t>(canvas.columns) * static_cast<std::size_t>(canvas.rows) * perCell_;
            void* p = std::calloc(count == 0 ? 1 : count, 1);
            if (p == nullptr) throw std::bad_alloc();
            bytes_.reset(static_cast<std::int8_t*>(p));
            columns_ = canvas.columns;
            rows_ = canvas.rows;
        }
        return bytes_.get();
    }
    std::int8_t* at(const TFX_Canvas& canvas, int column, int row) const {
        return bytes_.get() + (static_cast<std::ptrdiff_t>(row) * canvas.columns + column) * perCell_;
    }

    std::int8_t* data() const { return bytes_.get(); }
    std::size_t size() const {
        return bytes_ ? static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_) * perCell_ : 0;
    }

private:
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<std::int8_t[], Free> bytes_;
    int columns_ = 0;
    int rows_ = 0;
    std::size_t perCell_;
};

}  // namespace tfx_detail
