// Driver of a Bosch BME280 temperature, humidity and pressure sensor at
// address 0x76 of the I2C bus (one at 0x77 is named, not read).
#ifndef SORAMI_BME280_H
#define SORAMI_BME280_H

#include <cstdint>
#include <optional>

#include "twowire.h"

class CBme280 {
public:
    CBme280();
    ~CBme280();

    // pI2c must outlive this object.
    void init(CI2C* pI2c);
    // Each reading is NaN when it has no true value to give. The temperature
    // reading starts a cycle: humidity and pressure use its fine temperature.
    double getTemparature();
    double getHumidity();
    double getPressure();

protected:
    void getTrim();
    bool setUp();
    double compensate_T(int32_t adc_T);
    double compensate_P(int32_t adc_P);
    double compensate_H(int32_t adc_H);
    int32_t calibration_T(int32_t adc_T);
    uint32_t calibration_P(int32_t adc_P);
    uint32_t calibration_H(int32_t adc_H);

private:
    struct RawField;
    static const RawField kPressure;
    static const RawField kTemperature;
    static const RawField kHumidity;

    void bringUp();
    bool identify();
    void lookAtSdoHighAddress();
    bool readTrim(uint8_t* data);
    void assembleTrim(const uint8_t* data);
    bool trimIsPlausible() const;
    std::optional<int32_t> readRaw(const RawField& field);
    bool measuring();

    int32_t m_fine;
    CI2C* m_pI2c;
    uint16_t m_digT1;
    int16_t m_digT2;
    int16_t m_digT3;
    uint16_t m_digP1;
    int16_t m_digP2;
    int16_t m_digP3;
    int16_t m_digP4;
    int16_t m_digP5;
    int16_t m_digP6;
    int16_t m_digP7;
    int16_t m_digP8;
    int16_t m_digP9;
    uint8_t m_digH1;
    int16_t m_digH2;
    uint8_t m_digH3;
    int16_t m_digH4;
    int16_t m_digH5;
    int8_t m_digH6;
    // The chip id last read (0x60 BME280, 0x58 BMP280); -1 before.
    int m_nChipId;
    // Set-up written and calibration read, with no failed transfer or missing
    // measurement since.
    bool m_bReady;
    // m_fine comes from the latest temperature reading, and that one was good.
    bool m_bFineValid;
    // The sensor at 0x77 was named, and 0x76 has not answered since.
    bool m_bToldSdoHigh;
};

#endif
