/*
 * Moves widths between a header's sections and the stored values, matching each section's index to
 * its position in the column table.
 */
#include "desktop/column_widths.h"

#include <QHeaderView>

void ColumnWidths::Restore(QHeaderView& header, ColumnFill fill)
{
    const std::vector<int> widths = LoadColumnWidths(store_, columns_, fill);
    // Section i takes widths[i]; header sections beyond the table keep their present size.
    for (size_t column = 0; column < widths.size(); ++column)
        header.resizeSection(static_cast<int>(column), widths[column]);
}

void ColumnWidths::Save(const QHeaderView& header)
{
    std::vector<int> widths;
    for (size_t column = 0; column < columns_.size(); ++column)
        widths.push_back(header.sectionSize(static_cast<int>(column)));
    StoreColumnWidths(store_, columns_, widths);
}
