--TEST--
The class declares its methods, in order, with their parameter names and defaults
--FILE--
<?php
$class = new ReflectionClass('zud_adevoded_client');
var_dump($class->isFinal(), $class->isCloneable(), $class->getParentClass());
foreach ($class->getMethods() as $method) {
    echo $method->getName(), ': public=', var_export($method->isPublic(), true),
        ' static=', var_export($method->isStatic(), true),
        ' return=', var_export($method->hasReturnType(), true),
        ' required=', $method->getNumberOfRequiredParameters(), "\n";
    foreach ($method->getParameters() as $p) {
        echo '  ', $p->getType(), ' $', $p->getName();
        if ($p->isDefaultValueAvailable()) {
            echo ' = ', var_export($p->getDefaultValue(), true);
        }
        echo "\n";
    }
}
?>
--EXPECT--
bool(false)
bool(false)
bool(false)
__construct: public=true static=false return=false required=2
  string $host
  int $port
  ?string $cert_file = NULL
  ?string $proxy = '{"type": "no_proxy"}'
list_boreholes: public=true static=false return=false required=1
  string $json_params
list_layers: public=true static=false return=false required=1
  string $json_params
list_layers_with_path: public=true static=false return=false required=1
  string $json_params
list_boreholes_on_line_string: public=true static=false return=false required=1
  string $json_params
list_boreholes_by_filter: public=true static=false return=false required=1
  string $json_params
list_boreholes_with_layers: public=true static=false return=false required=1
  string $json_params
list_boreholes_with_layers_with_path: public=true static=false return=false required=1
  string $json_params
list_logs_for_boreholes: public=true static=false return=false required=1
  string $json_params
get_log_values_for_boreholes: public=true static=false return=false required=1
  string $json_params
get_stratigraphy_data: public=true static=false return=false required=1
  string $json_params
get_lithology_data: public=true static=false return=false required=1
  string $json_params
get_borehole_translations: public=true static=false return=false required=1
  string $json_params
get_layer_translations: public=true static=false return=false required=1
  string $json_params
get_borehole_metadata: public=true static=false return=false required=1
  string $json_params
get_log_overview: public=true static=false return=false required=0
get_lithology_textures: public=true static=false return=false required=0
list_supported_languages: public=true static=false return=false required=0
get_borehole_count: public=true static=false return=false required=1
  string $json_params
export_las: public=true static=false return=false required=1
  string $json_params
export_csv: public=true static=false return=false required=1
  string $json_params
export_all: public=true static=false return=false required=1
  string $json_params
