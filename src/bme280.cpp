#include "bme280.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "reading_range.h"

namespace {

const int kAddress = 0x76;
// Where the same sensor answers with its SDO pin high, as many boards have it.
const int kSdoHighAddress = 0x77;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Settings: temperature oversampling x2, pressure and humidity x1, normal
// mode with 1000 ms standby, no IIR filter, no 3-wire SPI.
constexpr uint8_t osrs_t = 2;
constexpr uint8_t osrs_p = 1;
constexpr uint8_t osrs_h = 1;
constexpr uint8_t mode = 3;
constexpr uint8_t t_sb = 5;
constexpr uint8_t filter = 0;
constexpr uint8_t spi3w_en = 0;

const int kChipIdReg = 0xD0;
const int kCtrlHum = 0xF2;
const int kCtrlMeas = 0xF4;
const int kConfig = 0xF5;

const int kBme280Id = 0x60;
const int kBmp280Id = 0x58; // the same without humidity

constexpr uint8_t ctrl_meas_reg = osrs_t << 5 | osrs_p << 2 | mode;

// The calibration sits in three runs: 24 bytes from 0x88, one at 0xA1 and
// seven from 0xE1.
const int kTrimBytes = 32;
const int kTrimH1 = 24;
const int kTrimH2 = 25;

int trimRegister(int i)
{
    if (i < kTrimH1)
        return 0x88 + i;
    if (i == kTrimH1)
        return 0xA1;
    return 0xE1 + (i - kTrimH2);
}

// Little-endian; a signed field takes the word's bit pattern.
uint16_t word(const uint8_t* data, int low)
{
    return static_cast<uint16_t>(data[low + 1] << 8 | data[low]);
}

// dig_H4 and dig_H5 are signed 12-bit: bits 11 to 4 in a byte of their own.
int16_t signed12(uint8_t high, int lowNibble)
{
    return static_cast<int8_t>(high) * 16 + lowNibble;
}

// A 32-bit two's-complement integer that wraps like a 32-bit processor's
// register, so that the compensation formulas read as Bosch wrote them
// without signed overflow: sums, differences, products and left shifts keep
// the low 32 bits, and >> shifts arithmetically.
struct Wrap32 {
    uint32_t bits;

    constexpr Wrap32(int32_t value) : bits(static_cast<uint32_t>(value)) {}
    static constexpr Wrap32 ofBits(uint32_t bits) { return Wrap32(static_cast<int32_t>(bits)); }
    constexpr int32_t value() const { return static_cast<int32_t>(bits); }
    bool operator==(const Wrap32&) const = default;
};

constexpr Wrap32 operator+(Wrap32 a, Wrap32 b) { return Wrap32::ofBits(a.bits + b.bits); }
constexpr Wrap32 operator-(Wrap32 a, Wrap32 b) { return Wrap32::ofBits(a.bits - b.bits); }
constexpr Wrap32 operator*(Wrap32 a, Wrap32 b) { return Wrap32::ofBits(a.bits * b.bits); }
constexpr Wrap32 operator<<(Wrap32 a, int n) { return Wrap32::ofBits(a.bits << n); }
constexpr Wrap32 operator>>(Wrap32 a, int n) { return Wrap32(a.value() >> n); }

} // namespace

// Where a reading's bytes sit, how they make the raw value, and the value
// that the registers hold until the sensor has measured (which a working
// sensor also measures now and then).
struct CBme280::RawField {
    int reg;
    int size;
    int dropBits;
    int32_t noMeasurement;
};

const CBme280::RawField CBme280::kPressure{0xF7, 3, 4, 0x80000};
const CBme280::RawField CBme280::kTemperature{0xFA, 3, 4, 0x80000};
const CBme280::RawField CBme280::kHumidity{0xFD, 2, 0, 0x8000};

namespace {

const int kMaxRawBytes = 3;

int32_t bigEndian(const uint8_t* data, int size)
{
    int32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | data[i];
    return value;
}

// As the panel and the log show it, to one decimal: a value that shows
// within what the sensor can measure is a reading.
double checked(double value, daylog::Range range)
{
    return daylog::within(std::round(value * 10) / 10, range) ? value : kNaN;
}

} // namespace

CBme280::CBme280()
    : m_fine(0), m_pI2c(nullptr), m_digT1(0), m_digT2(0), m_digT3(0), m_digP1(0), m_digP2(0),
      m_digP3(0), m_digP4(0), m_digP5(0), m_digP6(0), m_digP7(0), m_digP8(0), m_digP9(0),
      m_digH1(0), m_digH2(0), m_digH3(0), m_digH4(0), m_digH5(0), m_digH6(0), m_nChipId(-1),
      m_bReady(false), m_bFineValid(false), m_bToldSdoHigh(false)
{
}

// The sensor stays in normal mode; the bus handle belongs to the caller.
CBme280::~CBme280()
{
}

void CBme280::init(CI2C* pI2c)
{
    m_pI2c = pI2c;
    bringUp();
}

// The bus device may appear after the start (i2c-dev loaded late, the user
// let into its group a moment later).
void CBme280::bringUp()
{
    m_pI2c->Open();
    m_bReady = identify();
    if (!m_bReady)
        return;
    m_bReady = setUp();
    getTrim();
}

// Any other device at the address gives no readings; it is named once.
bool CBme280::identify()
{
    const i2cVal id = m_pI2c->Get8bits(kAddress, kChipIdReg);
    if (!id.enable) {
        lookAtSdoHighAddress();
        return false;
    }
    m_bToldSdoHigh = false;
    const bool known = id.val == kBme280Id || id.val == kBmp280Id;
    if (!known && id.val != m_nChipId)
        printf("address=%d chip id=0x%02X is no BME280\n", kAddress, id.val);
    m_nChipId = id.val;
    return known;
}

// Nothing at 0x76: a sensor at 0x77 is named once, with what to do. A word
// read says nothing when it fails, so the look adds no error line a second;
// its low byte is the chip id.
void CBme280::lookAtSdoHighAddress()
{
    const i2cVal word = m_pI2c->Get16bits(kSdoHighAddress, kChipIdReg);
    const int id = word.enable ? word.val & 0xFF : -1;
    if ((id != kBme280Id && id != kBmp280Id) || m_bToldSdoHigh)
        return;
    printf("address=%d chip id=0x%02X is a %s with SDO high: connect SDO to ground for address %d\n",
           kSdoHighAddress, id, id == kBme280Id ? "BME280" : "BMP280", kAddress);
    m_bToldSdoHigh = true;
}

// ctrl_hum takes effect with the next ctrl_meas write, so it goes first.
// All three are written whatever the others return.
bool CBme280::setUp()
{
    constexpr uint8_t config_reg = t_sb << 5 | filter << 2 | spi3w_en;
    constexpr uint8_t ctrl_hum_reg = osrs_h;
    const bool hum = m_pI2c->Set8bits(kAddress, kCtrlHum, ctrl_hum_reg) == 0;
    const bool meas = m_pI2c->Set8bits(kAddress, kCtrlMeas, ctrl_meas_reg) == 0;
    const bool config = m_pI2c->Set8bits(kAddress, kConfig, config_reg) == 0;
    return hum && meas && config;
}

// Keeps the fields unchanged unless all of the calibration was read.
void CBme280::getTrim()
{
    uint8_t data[kTrimBytes];
    const bool read = readTrim(data);
    if (read)
        assembleTrim(data);
    if (!read || !trimIsPlausible())
        m_bReady = false;
}

// Stops at the first failure: the rest would fail as well, each with its
// own error line.
bool CBme280::readTrim(uint8_t* data)
{
    for (int i = 0; i < kTrimBytes; ++i) {
        const i2cVal byte = m_pI2c->Get8bits(kAddress, trimRegister(i));
        if (!byte.enable)
            return false;
        data[i] = byte.val & 0xFF;
    }
    return true;
}

void CBme280::assembleTrim(const uint8_t* data)
{
    m_digT1 = word(data, 0);
    m_digT2 = word(data, 2);
    m_digT3 = word(data, 4);
    m_digP1 = word(data, 6);
    m_digP2 = word(data, 8);
    m_digP3 = word(data, 10);
    m_digP4 = word(data, 12);
    m_digP5 = word(data, 14);
    m_digP6 = word(data, 16);
    m_digP7 = word(data, 18);
    m_digP8 = word(data, 20);
    m_digP9 = word(data, 22);
    m_digH1 = data[kTrimH1];
    m_digH2 = word(data, kTrimH2);
    m_digH3 = data[27];
    m_digH4 = signed12(data[28], data[29] & 0x0F);
    m_digH5 = signed12(data[30], data[29] >> 4);
    m_digH6 = static_cast<int8_t>(data[31]);
}

// A part's dig_T1 and dig_P1 are never 0; zero words (memory not yet loaded
// or unreadable) would give 0.0 degC and a pressure divided by zero.
bool CBme280::trimIsPlausible() const
{
    return m_digT1 != 0 && m_digP1 != 0;
}

// One block read per value, so that its bytes come from one measurement.
// A failed transfer calls for the set-up anew.
std::optional<int32_t> CBme280::readRaw(const RawField& field)
{
    uint8_t data[kMaxRawBytes];
    if (!m_bReady || m_pI2c->GetBlock(kAddress, field.reg, data, field.size) != 0) {
        m_bReady = false;
        return std::nullopt;
    }
    const int32_t adc = bigEndian(data, field.size) >> field.dropBits;
    if (adc == field.noMeasurement && !measuring()) {
        m_bReady = false;
        return std::nullopt;
    }
    return adc;
}

// A reset or a brown-out puts ctrl_meas back to sleep mode: then the data
// registers hold their power-on values, not a measurement.
bool CBme280::measuring()
{
    const i2cVal meas = m_pI2c->Get8bits(kAddress, kCtrlMeas);
    return meas.enable && meas.val == ctrl_meas_reg;
}

// Humidity and pressure need the fine temperature of a good reading.
double CBme280::getTemparature()
{
    if (!m_bReady)
        bringUp();
    const std::optional<int32_t> adc = readRaw(kTemperature);
    const double celsius =
        adc ? checked(calibration_T(*adc) / 100.0, daylog::kTemperatureRange) : kNaN;
    m_bFineValid = !std::isnan(celsius);
    return celsius;
}

// A BMP280 has no humidity.
double CBme280::getHumidity()
{
    const bool wanted = m_bFineValid && m_nChipId == kBme280Id;
    const std::optional<int32_t> adc = wanted ? readRaw(kHumidity) : std::nullopt;
    return adc ? checked(calibration_H(*adc) / 1024.0, daylog::kHumidityRange) : kNaN;
}

// The formula's 0 for a zero divisor lies outside the range as well.
double CBme280::getPressure()
{
    const std::optional<int32_t> adc = m_bFineValid ? readRaw(kPressure) : std::nullopt;
    return adc ? checked(calibration_P(*adc) / 100.0, daylog::kPressureRange) : kNaN;
}

int32_t CBme280::calibration_T(int32_t adc_T)
{
    const Wrap32 adc = adc_T;
    const Wrap32 digT1 = m_digT1;
    const Wrap32 var1 = (((adc >> 3) - (digT1 << 1)) * m_digT2) >> 11;
    const Wrap32 var2 = (((((adc >> 4) - digT1) * ((adc >> 4) - digT1)) >> 12) * m_digT3) >> 14;
    m_fine = (var1 + var2).value();
    return ((Wrap32(m_fine) * 5 + 128) >> 8).value();
}

// The divisions and the steps after them work on the pressure as unsigned.
uint32_t CBme280::calibration_P(int32_t adc_P)
{
    Wrap32 var1 = (Wrap32(m_fine) >> 1) - 64000;
    Wrap32 var2 = (((var1 >> 2) * (var1 >> 2)) >> 11) * m_digP6;
    var2 = var2 + ((var1 * m_digP5) << 1);
    var2 = (var2 >> 2) + (Wrap32(m_digP4) << 16);
    var1 = (((Wrap32(m_digP3) * (((var1 >> 2) * (var1 >> 2)) >> 13)) >> 3)
            + ((Wrap32(m_digP2) * var1) >> 1)) >> 18;
    var1 = ((Wrap32(32768) + var1) * m_digP1) >> 15;
    if (var1 == 0)
        return 0;
    uint32_t p = (((Wrap32(1048576) - adc_P) - (var2 >> 12)) * 3125).bits;
    const uint32_t divisor = var1.bits;
    p = p < 0x80000000u ? (p << 1) / divisor : (p / divisor) * 2;
    var1 = (Wrap32(m_digP9) * Wrap32::ofBits(((p >> 3) * (p >> 3)) >> 13)) >> 12;
    var2 = (Wrap32::ofBits(p >> 2) * m_digP8) >> 13;
    return p + ((var1 + var2 + m_digP7) >> 4).bits;
}

uint32_t CBme280::calibration_H(int32_t adc_H)
{
    Wrap32 v_x1 = Wrap32(m_fine) - 76800;
    const Wrap32 offset =
        ((Wrap32(adc_H) << 14) - (Wrap32(m_digH4) << 20)) - (Wrap32(m_digH5) * v_x1);
    const Wrap32 first = (offset + 16384) >> 15;
    const Wrap32 h6 = (v_x1 * m_digH6) >> 10;
    const Wrap32 h3 = ((v_x1 * m_digH3) >> 11) + 32768;
    const Wrap32 second = ((((h6 * h3) >> 10) + 2097152) * m_digH2 + 8192) >> 14;
    v_x1 = first * second;
    v_x1 = v_x1 - (((((v_x1 >> 15) * (v_x1 >> 15)) >> 7) * m_digH1) >> 4);
    const int32_t clamped = std::clamp(v_x1.value(), 0, 419430400);
    return static_cast<uint32_t>(clamped >> 12);
}

double CBme280::compensate_T(int32_t adc_T)
{
    const double var1 = (adc_T / 16384.0 - m_digT1 / 1024.0) * m_digT2;
    const double var2 =
        ((adc_T / 131072.0 - m_digT1 / 8192.0) * (adc_T / 131072.0 - m_digT1 / 8192.0)) * m_digT3;
    m_fine = static_cast<int32_t>(var1 + var2);
    return (var1 + var2) / 5120.0;
}

double CBme280::compensate_P(int32_t adc_P)
{
    double var1 = m_fine / 2.0 - 64000.0;
    double var2 = var1 * var1 * m_digP6 / 32768.0;
    var2 = var2 + var1 * m_digP5 * 2.0;
    var2 = var2 / 4.0 + m_digP4 * 65536.0;
    var1 = (m_digP3 * var1 * var1 / 524288.0 + m_digP2 * var1) / 524288.0;
    var1 = (1.0 + var1 / 32768.0) * m_digP1;
    if (var1 == 0.0)
        return kNaN;
    double p = 1048576.0 - adc_P;
    p = (p - var2 / 4096.0) * 6250.0 / var1;
    var1 = m_digP9 * p * p / 2147483648.0;
    var2 = p * m_digP8 / 32768.0;
    return p + (var1 + var2 + m_digP7) / 16.0;
}

double CBme280::compensate_H(int32_t adc_H)
{
    double var_H = m_fine - 76800.0;
    const double h3 = 1.0 + m_digH3 / 67108864.0 * var_H;
    const double gain = m_digH2 / 65536.0 * (1.0 + m_digH6 / 67108864.0 * var_H * h3);
    var_H = (adc_H - (m_digH4 * 64.0 + m_digH5 / 16384.0 * var_H)) * gain;
    var_H = var_H * (1.0 - m_digH1 * var_H / 524288.0);
    return std::clamp(var_H, 0.0, 100.0);
}
