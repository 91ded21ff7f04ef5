#pragma once

// The transaction inventory: which transactions committed, as the pages of
// the inventory (listed in RDB$PAGES) and the header's oldest interesting
// transaction say.

#include "ods/PageSource.h"

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace ods {

class TTransactionInventory {
public:
    TTransactionInventory(const TPageSource& source, uint64_t oldestInteresting, uint64_t next);

    // An inventory page as a row of RDB$PAGES gives it (its sequence, its
    // page); then Finish once every row is in.
    void AddPage(uint64_t sequence, uint32_t page);
    // Checks that the pages found make an inventory without gaps.
    void Finish();

    // Whether the transaction committed; page names the record's page in a
    // failure. A transaction beyond every inventory page is an error: no
    // record can carry a number the inventory never held.
    bool Committed(uint64_t transaction, uint32_t page) const;

private:
    const TPageSource& FSource;
    uint64_t FOldest;
    uint64_t FNext;
    uint64_t FPerPage;
    // Kept by sequence as they are found: a row that claims a far sequence
    // costs one entry, not room for every sequence before it.
    std::map<uint64_t, uint32_t> FFound;
    std::vector<uint32_t> FPages;
    // The inventory page most records of a scan ask.
    mutable uint64_t FSequence = std::numeric_limits<uint64_t>::max();
    mutable TPage FPage;
};

}  // namespace ods
