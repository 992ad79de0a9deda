// The Qt face of RomList: the list stays the only store; this model mirrors it
// through the list's notifications (Qt row = position - 1).
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "list/rom_list.h"

namespace zider::ui {

class RomTableModel : public QAbstractTableModel, private RomListObserver {
    Q_OBJECT

  public:
    // Becomes the list's observer for the model's lifetime.
    explicit RomTableModel(RomList& list, QObject* parent = nullptr);
    ~RomTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    RomList& List() { return list_; }

  private:
    void BeginInsertTop(int count) override;
    void EndInsertTop() override;
    void NameChanged(int position) override;
    void DatVerdictChanged(int position) override;
    void BeginRemove(int position) override;
    void EndRemove() override;
    void BeginClear() override;
    void EndClear() override;
    void BeginReorder() override;
    void EndReorder() override;

    RomList& list_;
    // Row ids of the persistent indexes, held across a reorder.
    QModelIndexList reorderFrom_;
    std::vector<std::uint64_t> reorderIds_;
};

}  // namespace zider::ui
