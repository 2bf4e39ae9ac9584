// The one way a view reads and writes its column widths: a view hands its
// header here and never reads the settings store itself. The rules are
// stored_column_width.h's.
#pragma once

#include "desktop/stored_column_width.h"

#include <utility>

class QHeaderView;

class ColumnWidths {
public:
    // `store`: the list's own sub-key; `columns`: a table that outlives this.
    ColumnWidths(SettingsStore store, std::span<const StoredColumn> columns)
        : store_(std::move(store)), columns_(columns)
    {
    }

    // Each column of the header takes its stored width, or its default.
    void Restore(QHeaderView& header, ColumnFill fill = {});
    // The header's present widths, written.
    void Save(const QHeaderView& header);

private:
    SettingsStore store_;
    std::span<const StoredColumn> columns_;
};
