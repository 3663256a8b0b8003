#pragma once
// Appends vertices and indices kept from an earlier frame to a draw list. The indices were
// recorded with the first vertex at `first_index`; they are shifted to where it lands now.
#include <imgui.h>

#include <cstring>
#include <vector>

namespace drav::ui::detail {

inline void append_kept_geometry(ImDrawList* list, const std::vector<ImDrawVert>& vtx, const std::vector<ImDrawIdx>& idx,
                                 unsigned first_index) {
  const int nv = int(vtx.size()), ni = int(idx.size());
  if (nv == 0 && ni == 0) return;
  list->PrimReserve(ni, nv);
  if (nv > 0) std::memcpy(list->_VtxWritePtr, vtx.data(), std::size_t(nv) * sizeof(ImDrawVert));
  const unsigned base = list->_VtxCurrentIdx;
  ImDrawIdx* out = list->_IdxWritePtr;
  // Where everything before them is as it was, the kept indices are the same.
  if (base == first_index) {
    std::memcpy(out, idx.data(), std::size_t(ni) * sizeof(ImDrawIdx));
  } else {
    const ImDrawIdx shift = ImDrawIdx(base - first_index);
    for (int i = 0; i < ni; ++i) out[i] = ImDrawIdx(idx[std::size_t(i)] + shift);
  }
  list->_VtxWritePtr += nv;
  list->_IdxWritePtr += ni;
  list->_VtxCurrentIdx += unsigned(nv);
}

}  // namespace drav::ui::detail
