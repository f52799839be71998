#include "mqtt_command.h"

#include <cstdio>

#include <mosquitto.h>

#include "mqtt_config.h"
#include "mqtt_options.h"
#include "mqtt_service.h"
#include "report.h"
#include "version_option.h"

namespace {

const int kBadUsage = 2;

void print_usage(FILE* out)
{
    fprintf(out,
            "Usage: sorami-mqtt [--config FILE]\n"
            "Publishes each minute of the weather station's day log to an MQTT broker,\n"
            "with Home Assistant discovery.\n"
            "  -c, --config FILE  the configuration (default %s)\n"
            "  -h, --help         this help\n"
            "      --version      the version\n",
            MqttConfig::kDefaultPath);
}

} // namespace

int MqttCommand::run(int argc, char** argv)
{
    MqttOptions options;
    switch (options.parse(argc, argv)) {
    case MqttOptions::Parsed::help:
        print_usage(stdout);
        return 0;
    case MqttOptions::Parsed::version:
        cli::print_version("sorami-mqtt");
        return 0;
    case MqttOptions::Parsed::error:
        report(options.error());
        print_usage(stderr);
        return kBadUsage;
    case MqttOptions::Parsed::run:
        break;
    }
    MqttConfig config;
    if (!config.load(options.config(), options.config_required())) {
        report(config.error());
        return kBadUsage;
    }
    mosquitto_lib_init();
    int status = MqttService(config.settings()).run();
    mosquitto_lib_cleanup();
    return status;
}
