#pragma once
// RasterPropertyHelper: keeps a raster's view (reference system, extent, size, resampling,
// no-data) as it was when the helper was made, and puts it back when the helper goes out of
// scope, whatever happened in between.

#include "host/com/com.h"
#include "host/raster/interfaces.h"

struct IRasterViewState;

class RasterPropertyHelper {
  public:
    // option: which properties to keep; the catalog passes 4 (the whole view). Every option
    // keeps the whole view here.
    RasterPropertyHelper(IRasterProps* props, LONG option);
    ~RasterPropertyHelper();
    RasterPropertyHelper(const RasterPropertyHelper&) = delete;
    RasterPropertyHelper& operator=(const RasterPropertyHelper&) = delete;

  private:
    ComPtr<IRasterProps> m_props;
    ComPtr<IUnknown> m_saved;
};
