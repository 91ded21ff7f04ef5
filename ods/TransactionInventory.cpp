#include "ods/TransactionInventory.h"

#include "ods/Layout.h"

#include <QCoreApplication>

namespace ods {

TTransactionInventory::TTransactionInventory(const TPageSource& source, uint64_t oldestInteresting, uint64_t next)
    : FSource(source), FOldest(oldestInteresting), FNext(next),
      FPerPage(uint64_t(source.PageSize() - offsetof(layout::TTransactionsPage, Transactions)) * 4)
{
}

void TTransactionInventory::AddPage(uint64_t sequence, uint32_t page)
{
    if (!FFound.emplace(sequence, page).second)
        FSource.Fail(page, QCoreApplication::translate(
                               "ods", "RDB$PAGES da dos páginas de inventario de transacciones de número %1")
                               .arg(sequence));
}

void TTransactionInventory::Finish()
{
    if (FFound.empty())
        FSource.Fail(std::nullopt,
                     QCoreApplication::translate("ods", "no se encuentra el inventario de transacciones"));
    uint64_t expected = 0;
    for (const auto& [sequence, page] : FFound) {
        if (sequence != expected)
            FSource.Fail(page,
                         QCoreApplication::translate("ods",
                                                     "falta la página %1 del inventario de transacciones (RDB$PAGES da "
                                                     "la %2)")
                             .arg(expected)
                             .arg(sequence));
        FSource.CheckInFile(page);
        FPages.push_back(page);
        ++expected;
    }
    FFound.clear();
    // The engine adds an inventory page before the first transaction it
    // covers starts. The header's next transaction may lag behind the
    // inventory (a server killed before it wrote the header), never run
    // ahead of it.
    if (FNext / FPerPage >= FPages.size())
        FSource.Fail(0, QCoreApplication::translate("ods",
                                                    "la última transacción (%1) está más allá del inventario de "
                                                    "transacciones (%n páginas)",
                                                    nullptr, PluralCount(FPages.size()))
                            .arg(FNext));
}

bool TTransactionInventory::Committed(uint64_t transaction, uint32_t page) const
{
    // The system transaction, and any transaction older than the oldest
    // interesting one, committed: the server reads them so. Otherwise the
    // inventory says.
    if (transaction == 0 || transaction < FOldest)
        return true;
    const uint64_t sequence = transaction / FPerPage;
    if (sequence >= FPages.size())
        FSource.Fail(page,
                     QCoreApplication::translate("ods",
                                                 "un registro es de la transacción %1, más allá del inventario de "
                                                 "transacciones (hasta la %2)")
                         .arg(transaction)
                         .arg(FPages.size() * FPerPage - 1));
    if (sequence != FSequence) {
        FPage = FSource.Page(FPages[size_t(sequence)], layout::PageTransactions);
        FSequence = sequence;
    }
    const uint64_t index = transaction % FPerPage;
    const uint8_t byte =
        uint8_t(FPage.Data()[offsetof(layout::TTransactionsPage, Transactions) + index / 4]);
    return ((byte >> ((index % 4) * 2)) & 3) == layout::TransactionCommitted;
}

}  // namespace ods
