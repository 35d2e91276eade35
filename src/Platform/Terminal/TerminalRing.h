#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

// A fixed-capacity ring of elements addressed by logical index: 0 is the oldest element,
// size() - 1 the newest.
//
// Storage is a vector of `size()` elements and the physical position of logical element 0
// (`m_zero`). The vector grows by appending until it holds `capacity()` elements; from then on
// `recycleOldest()` turns the oldest element into the newest by moving `m_zero` one step, so
// adding an element to a full ring moves no memory and keeps the recycled element's
// allocations for reuse. Elements never move between physical slots except through
// `rotateRange()`, `popBack()`, `dropOldest()` and `setCapacity()`, which swap or move them.
//
// The screen buffer keeps its lines here: the newest `rows` elements are the screen and the
// rest is the history, so a full-screen scroll is one `recycleOldest()` (or one append while
// the ring is still growing).
template <typename T>
class TerminalRing {
public:
    explicit TerminalRing(std::size_t capacity = 1) : m_capacity(std::max<std::size_t>(capacity, 1)) {}

    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    bool isFull() const { return m_size >= m_capacity; }
    bool isEmpty() const { return m_size == 0; }
    // Bytes of the slots allocated for elements (not what the elements own).
    std::size_t storageBytes() const { return m_items.capacity() * sizeof(T); }

    T& operator[](std::size_t index) { return m_items[physical(index)]; }
    const T& operator[](std::size_t index) const { return m_items[physical(index)]; }
    T& back() { return (*this)[size() - 1]; }

    // Appends an element; the ring must not be full.
    T& pushBack(T value)
    {
        assert(!isFull());
        linearize();
        // Grow in steps but never past the capacity, so a full ring holds no spare slots.
        if (m_items.size() == m_items.capacity())
            m_items.reserve(std::min(m_capacity, std::max<std::size_t>(16, 2 * m_items.size())));
        m_items.push_back(std::move(value));
        m_size = m_items.size();
        return m_items.back();
    }

    // On a full ring: the oldest element becomes the newest and is returned, unchanged, for the
    // caller to reset.
    T& recycleOldest()
    {
        assert(m_size > 0);
        T& item = m_items[m_zero];
        if (++m_zero == m_size)
            m_zero = 0;
        return item;
    }

    // The element recycleOldest() hands out next.
    const T& oldest() const { return m_items[m_zero]; }

    // Removes the newest element.
    void popBack()
    {
        assert(!m_items.empty());
        linearize();
        m_items.pop_back();
        m_size = m_items.size();
    }

    // Removes the `count` oldest elements.
    void dropOldest(std::size_t count)
    {
        count = std::min(count, m_items.size());
        if (count == 0)
            return;
        linearize();
        m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(count));
        m_size = m_items.size();
    }

    // Changes the capacity; when the ring holds more, the oldest elements are dropped.
    void setCapacity(std::size_t capacity)
    {
        m_capacity = std::max<std::size_t>(capacity, 1);
        if (m_items.size() > m_capacity)
            dropOldest(m_items.size() - m_capacity);
        m_items.shrink_to_fit();
    }

    // Rotates the logical range [first, last) so that the element at `middle` becomes the first
    // one, as std::rotate does. Costs last - first swaps.
    void rotateRange(std::size_t first, std::size_t middle, std::size_t last)
    {
        assert(first <= middle && middle <= last && last <= size());
        if (first == middle || middle == last)
            return;
        reverse(first, middle);
        reverse(middle, last);
        reverse(first, last);
    }

private:
    std::size_t physical(std::size_t index) const
    {
        assert(index < m_size);
        const std::size_t p = m_zero + index;
        return p >= m_size ? p - m_size : p;
    }

    void reverse(std::size_t first, std::size_t last)
    {
        while (first + 1 < last) {
            --last;
            std::swap((*this)[first], (*this)[last]);
            ++first;
        }
    }

    // Puts logical element 0 at physical position 0 (needed before the vector changes size).
    void linearize()
    {
        if (m_zero == 0)
            return;
        std::rotate(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_zero), m_items.end());
        m_zero = 0;
    }

    std::vector<T> m_items;
    // m_items.size(), kept apart: every lookup needs it, and the vector would compute it by
    // dividing by the element's size.
    std::size_t m_size = 0;
    std::size_t m_zero = 0;
    std::size_t m_capacity;
};
