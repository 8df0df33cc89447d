# Sourced by run.sh and test.sh: installs the Debian packages the station
# needs to build, run and test, when any is missing.

VEMRA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev qt6-charts-dev qt6-translations-l10n
  libsqlcipher-dev libcurl4-openssl-dev libssl-dev libzip-dev libgsf-1-dev
  nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-xlrd python3-xlwt python3-aiosmtpd python3-openpyxl python3-xlsxwriter openssl unzip
  libfaketime
  libreoffice-calc-nogui gnumeric poppler-utils
)

ensure_packages() {
  local missing=()
  local package
  for package in "${VEMRA_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing. Install them, then run this again:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}
