#!/usr/bin/env bash
# Prepares the sample data in samples/data from real public rasters shipped in Debian packages.
# Only the needed files are taken out of the packages (apt-get download + dpkg-deb -x), so
# neither R nor its library tree gets installed. Safe to rerun: it does nothing when the data
# is there. Needs the tools of scripts/install-deps.sh (GDAL's Python bindings with NumPy).
set -euo pipefail
cd "$(dirname "$0")/.."

data=samples/data
files=(elev.tif landsat.tif etopo5.tif classes.tif coads_climatology.cdf
       tiles/landsat_0_0.tif tiles/landsat_0_1.tif tiles/landsat_1_0.tif tiles/landsat_1_1.tif)
complete=1
for f in "${files[@]}"; do
  [ -s "$data/$f" ] || complete=0
done
if [ "$complete" -eq 1 ]; then
  echo "samples: sample data present in $data"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$data"

if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi
lists_updated=0

# Downloads one Debian package into $work; the package lists are refreshed once when the
# package is not found (fresh machines and containers often start without them).
download() {
  local package=$1
  if (cd "$work" && apt-get download -qq "$package" >/dev/null 2>&1); then
    return 0
  fi
  if [ "$lists_updated" -eq 0 ]; then
    lists_updated=1
    "${sudo_cmd[@]}" apt-get update -qq && (cd "$work" && apt-get download -qq "$package" >/dev/null 2>&1) && return 0
  fi
  echo "samples: apt-get download $package failed" >&2
  exit 1
}

# Fetches one Debian package and extracts one file of it to a target path.
extract() {
  local package=$1 member=$2 target=$3
  download "$package"
  mkdir -p "$work/$package"
  dpkg-deb --fsys-tarfile "$work/$package"_*.deb | tar -x -C "$work/$package" "./$member"
  cp "$work/$package/$member" "$target"
  rm -rf "$work/$package" "$work/$package"_*.deb
}

python=/usr/bin/python3

# A DEM of Luxembourg in EPSG:4326 with a no-data value.
[ -s "$data/elev.tif" ] || extract r-cran-terra usr/lib/R/site-library/terra/ex/elev.tif "$data/elev.tif"

# Six-band Landsat 7 imagery in UTM zone 25S.
[ -s "$data/landsat.tif" ] || extract r-cran-stars usr/lib/R/site-library/stars/tif/L7_ETMs.tif "$data/landsat.tif"

# The global 5-minute relief, as a tiled GeoTIFF with internal overviews.
if [ ! -s "$data/etopo5.tif" ]; then
  extract ferret-datasets usr/share/ferret-vis/data/etopo5.cdf "$work/etopo5.cdf"
  "$python" - "$work/etopo5.cdf" "$data/etopo5.tif" <<'PY'
# etopo5.cdf has no CRS, longitudes 0..360 and a slightly irregular step; its 2161 rows are
# centred on the latitudes -90..90. The GeoTIFF gets EPSG:4326, longitudes -180..180 and an
# exact 5-minute grid whose cell edges lie on multiples of 5 minutes, clipped to +-90: each
# output cell is the mean of the four source cells centred on its corners.
import sys
import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()
source, target = sys.argv[1], sys.argv[2]
src = gdal.Open(source)
band = src.GetRasterBand(1)
values = band.ReadAsArray().astype(np.float64)
nodata = band.GetNoDataValue()
valid = np.isfinite(values) & (np.abs(values) < 1e30)
if nodata is not None:
    valid &= values != nodata
rows, cols = values.shape  # 2161 x 4320, row 0 at latitude 90, column 0 at longitude 0
if src.GetGeoTransform()[5] > 0:
    values, valid = values[::-1], valid[::-1]
# Wrap: column k (longitude k/12) moves so that the first column sits at longitude -180.
values = np.roll(values, cols // 2, axis=1)
valid = np.roll(valid, cols // 2, axis=1)
# Corners: rows i and i+1, columns j and j+1 (the last column wraps to the first).
v = np.where(valid, values, 0.0)
w = valid.astype(np.float64)
def corners(a):
    a_next = np.roll(a, -1, axis=1)
    return a[:-1] + a[1:] + a_next[:-1] + a_next[1:]
total, count = corners(v), corners(w)
NODATA = -32768
out = np.full(total.shape, NODATA, dtype=np.int16)
ok = count > 0
out[ok] = np.clip(np.rint(total[ok] / count[ok]), -32767, 32767).astype(np.int16)

driver = gdal.GetDriverByName("GTiff")
step = 1.0 / 12.0
mem = gdal.GetDriverByName("MEM").Create("", out.shape[1], out.shape[0], 1, gdal.GDT_Int16)
mem.SetGeoTransform((-180.0, step, 0.0, 90.0, 0.0, -step))
srs = osr.SpatialReference()
srs.ImportFromEPSG(4326)
mem.SetProjection(srs.ExportToWkt())
mb = mem.GetRasterBand(1)
mb.WriteArray(out)
mb.SetNoDataValue(NODATA)
mb.SetDescription("elevation")
mb.SetUnitType("m")
mem.BuildOverviews("AVERAGE", [2, 4, 8, 16])
driver.CreateCopy(target + ".part", mem, options=["TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256",
                                                  "COMPRESS=DEFLATE", "PREDICTOR=2", "COPY_SRC_OVERVIEWS=YES"])
PY
  mv "$data/etopo5.tif.part" "$data/etopo5.tif"
fi

# A netCDF cube: the monthly climatology of the sea surface, twelve steps of seven variables.
if [ ! -s "$data/coads_climatology.cdf" ]; then
  coads=usr/share/ferret-vis/data/coads_climatology.cdf
  if [ -s "/$coads" ]; then
    cp "/$coads" "$data/coads_climatology.cdf"
  else
    extract ferret-datasets "$coads" "$data/coads_climatology.cdf"
  fi
fi

# A paletted raster: the Luxembourg DEM classified into five elevation bands with a colour table.
if [ ! -s "$data/classes.tif" ]; then
  "$python" - "$data/elev.tif" "$data/classes.tif" <<'PY'
import sys
import numpy as np
from osgeo import gdal

gdal.UseExceptions()
src = gdal.Open(sys.argv[1])
band = src.GetRasterBand(1)
elev = band.ReadAsArray()
nodata = band.GetNoDataValue()
classes = np.digitize(elev, [250, 350, 450, 550]).astype(np.uint8) + 1
if nodata is not None:
    classes[elev == nodata] = 0
dst = gdal.GetDriverByName("GTiff").Create(sys.argv[2] + ".part", src.RasterXSize, src.RasterYSize, 1, gdal.GDT_Byte)
dst.SetGeoTransform(src.GetGeoTransform())
dst.SetProjection(src.GetProjection())
out = dst.GetRasterBand(1)
out.WriteArray(classes)
out.SetNoDataValue(0)
table = gdal.ColorTable()
for index, colour in enumerate([(0, 0, 0, 0), (26, 150, 65, 255), (166, 217, 106, 255), (255, 255, 191, 255),
                                (253, 174, 97, 255), (215, 25, 28, 255)]):
    table.SetColorEntry(index, colour)
out.SetRasterColorTable(table)
out.SetRasterColorInterpretation(gdal.GCI_PaletteIndex)
dst = None
PY
  mv "$data/classes.tif.part" "$data/classes.tif"
fi

# The Landsat scene cut into four tiles (a mosaic of them is the scene again), in their own folder
# so the geodata service of the folder above does not publish them one by one.
if [ ! -s "$data/tiles/landsat_1_1.tif" ]; then
  mkdir -p "$data/tiles"
  "$python" - "$data/landsat.tif" "$data/tiles" <<'PY'
import os
import sys
from osgeo import gdal

gdal.UseExceptions()
src = gdal.Open(sys.argv[1])
width, height = src.RasterXSize, src.RasterYSize
columns = [(0, width // 2), (width // 2, width - width // 2)]
rows = [(0, height // 2), (height // 2, height - height // 2)]
for row, (y0, ysize) in enumerate(rows):
    for column, (x0, xsize) in enumerate(columns):
        target = os.path.join(sys.argv[2], f"landsat_{row}_{column}.tif")
        gdal.Translate(target + ".part", src, format="GTiff", srcWin=[x0, y0, xsize, ysize])
        os.replace(target + ".part", target)
PY
fi

echo "samples: sample data prepared in $data"
