/*
 * Converts a cell size by projecting the whole extent into the target and spreading the unchanged
 * cell count over the new size.
 */
#include "host/geometry/interfaces.h"

HRESULT ProjectCellSize(IEnvelope* extent, ISpatialReference* target, double* cellX,
                        double* cellY) {
    if (extent == nullptr || target == nullptr || cellX == nullptr || cellY == nullptr)
        return E_POINTER;
    if (!(*cellX > 0) || !(*cellY > 0)) return E_INVALIDARG;
    double width = 0, height = 0;
    extent->get_Width(&width);
    extent->get_Height(&height);
    if (!(width > 0) || !(height > 0)) return E_INVALIDARG;
    // An extent 1000 wide with cells of 10 has 100 columns; if it projects to a width of 500, the
    // new cell is 5.
    const double columns = width / *cellX;
    const double rows = height / *cellY;
    ComPtr<IEnvelope> projected;
    HRESULT hr = extent->Clone(projected.Out());
    if (FAILED(hr)) return hr;
    hr = projected->Project(target);
    if (FAILED(hr)) return hr;
    projected->get_Width(&width);
    projected->get_Height(&height);
    *cellX = width / columns;
    *cellY = height / rows;
    return S_OK;
}
